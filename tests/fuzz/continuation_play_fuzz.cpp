// A kept game from outside bytes, resumed and played on through the fake host: the first 44
// bytes are the continuation file, each byte after them a click (a key, or the start/next
// button when no word is in play). A record the game could not have reached is never
// resumed, a resumed game never holds a negative score or an impossible word number or miss
// count, and what it keeps is a game it could go on with. The sanitizers stop the
// run at the first signed overflow or index out of range.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/form1.h"
#include "game/kana.h"
#include "game/question_format.h"
#include "platform/files.h"
#include "store/records.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_host.h"

namespace {

constexpr std::size_t kMostClicks = 24;

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A game folder of its own for the whole run, with short question files and matching sums.
class GameFolder {
 public:
  GameFolder() {
    // A folder in memory where there is one: every guess rewrites the kept game with an fsync,
    // which on a disk would make the run wait on the disk instead of fuzzing.
    std::error_code ignored;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "volkarin-fuzz-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    const std::vector<std::string> kids = {"2309", "1005"};
    const std::vector<std::string> adults = {"100520", "0001020304", "4041424344450001"};
    Lines(questions::kKidsFile, kids);
    Lines(questions::kAdultsFile, adults);
    Text(questions::kKidsSumFile, questions::SumFileText(kids));
    Text(questions::kAdultsSumFile, questions::SumFileText(adults));
    Text(kPortableMarker, "");  // read and write here only
  }
  ~GameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Text(const std::string& name, const std::string& text) const { WriteFile(File(name), text.data(), text.size()); }
  void Lines(const std::string& name, const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    Text(name, text);
  }

 private:
  std::string path_;
};

const GameFolder& Folder() {
  static const GameFolder folder;
  return folder;
}

const SpriteSheets& BlankSheets() {
  static const SpriteSheets sheets{Surface(544, 320), Surface(680, 270), Surface(545, 685)};
  return sheets;
}

void CheckState(const TForm1& f) {
  FUZZ_CHECK(f.score >= 0);
  FUZZ_CHECK(f.question_no >= 0);
  FUZZ_CHECK(f.miss_count >= 0 && f.miss_count <= rules::kMissLimit);
  FUZZ_CHECK(f.difficulty == 0 || f.difficulty == 1);
  FUZZ_CHECK(f.phase == Phase::kIdle || f.phase == Phase::kPlaying || f.phase == Phase::kSolved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const GameFolder& folder = Folder();
  const std::size_t file_size = size < store::kFileSize ? size : store::kFileSize;
  WriteFile(folder.File(files::kContinuation), data, file_size);
  const store::Bytes44 records = store::EncodeRecords(Records{});
  WriteFile(folder.File(files::kRecords), records.data(), records.size());
  const Continuation kept =
      store::DecodeContinuation(std::vector<unsigned char>(data, data + file_size), Continuation{});

  FakeHost host;
  TForm1 f(host, BlankSheets(), folder.File("volkarin"));
  const bool resumable =
      TForm1::IsResumable(kept.saved_score, kept.saved_difficulty, kept.saved_question_no, kept.saved_miss_count);
  FUZZ_CHECK(f.phase == (resumable ? Phase::kPlaying : Phase::kIdle));
  if (resumable) {
    FUZZ_CHECK(f.score == kept.saved_score && f.question_no == kept.saved_question_no &&
               f.miss_count == kept.saved_miss_count && f.difficulty == kept.saved_difficulty);
  }
  CheckState(f);

  const std::size_t clicks = size - file_size < kMostClicks ? size - file_size : kMostClicks;
  for (std::size_t i = 0; i < clicks; ++i) {
    const int code = data[file_size + i] % kana::kCodeCount;
    if (f.phase == Phase::kPlaying) {
      const int x = 32 * kana::FromLeft(kana::Column(code)) + 16;
      const int y = 290 + 32 * kana::Row(code) + 16;
      f.Image_mainMouseDown(MouseButton::kLeft, {}, x, y);
      f.Image_mainMouseUp(MouseButton::kLeft, {}, x, y);
    } else {
      f.Image_mainMouseUp(MouseButton::kLeft, {}, 388, 130);  // start, or the next word
    }
    if (code % 7 == 0) host.Tick();
    CheckState(f);
  }

  f.FormDestroy();
  std::ifstream in(folder.File(files::kContinuation), std::ios::binary);
  const std::vector<unsigned char> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(written.size() == store::kFileSize);
  const Continuation after = store::DecodeContinuation(written, Continuation{});
  // What the game keeps is a game it could go on with, or nothing at all.
  FUZZ_CHECK(after.saved_score >= 0);
  if (after.saved_score != 0) {
    FUZZ_CHECK(after.saved_miss_count >= 0 && after.saved_miss_count < rules::kMissLimit);
    FUZZ_CHECK(after.saved_difficulty == 0 || after.saved_difficulty == 1);
    FUZZ_CHECK(after.saved_question_no >= 1);
  }
  // A word is kept only with a game, and it is a line of the question file it came from (the
  // one loaded at start-up: a resume at another level keeps playing that file's words).
  if (after.word) {
    FUZZ_CHECK(after.saved_score > 0);
    FUZZ_CHECK(after.word->line >= 0 && after.word->line < 3);
  }
  return 0;
}
