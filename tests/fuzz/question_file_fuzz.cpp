// A question file as the game takes it in: loaded by the main window from its folder, then
// words chosen and laid out one after another, as the start of a game and the next-word
// command do. One window serves every input; only the file under it changes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/form1.h"
#include "game/question_format.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_host.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A folder of its own with both question files and their sums, so the start-up runs through.
class Game {
 public:
  Game() {
    std::string pattern = (std::filesystem::temp_directory_path() / "volkarin-fuzz-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    FUZZ_CHECK(made != nullptr);
    folder_ = made;
    const std::vector<std::string> lines = {"2309", "101705"};
    for (const auto* name : {questions::kKidsFile, questions::kAdultsFile}) WriteFile(File(name), "2309\r\n101705\r\n");
    for (const auto* name : {questions::kKidsSumFile, questions::kAdultsSumFile}) {
      WriteFile(File(name), questions::SumFileText(lines));
    }
    WriteFile(File(kPortableMarker), "");  // read and write here only
    const SpriteSheets blank{Surface(544, 320), Surface(680, 270), Surface(545, 685)};
    form = std::make_unique<TForm1>(host, blank, File("volkarin"));
  }
  ~Game() {
    form.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  FakeHost host;
  std::unique_ptr<TForm1> form;

 private:
  std::string folder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Game game;
  TForm1& f = *game.form;
  const std::string text(reinterpret_cast<const char*>(data), size);
  WriteFile(game.File(questions::FileFor(f.difficulty)), text);

  FUZZ_CHECK(f.LoadQuestionFile() == 0);
  const std::vector<std::string> lines = SplitLines(text);
  FUZZ_CHECK(f.questions == lines);
  FUZZ_CHECK(f.question_count == static_cast<std::int32_t>(lines.size()));
  std::size_t playable = 0;
  for (const auto& line : lines) playable += questions::Playable(line) ? 1 : 0;

  // A game: a fresh cycle, then word after word, one more than there are words to go round.
  f.history_pos = 1;
  std::set<std::int32_t> asked;
  const std::size_t words = std::min<std::size_t>(playable, 40) + 1;
  for (std::size_t w = 0; w < words; ++w) {
    f.ChooseQuestion();
    if (playable == 0) {
      FUZZ_CHECK(f.question_line.empty());
      break;
    }
    if (f.history_pos == 2) asked.clear();  // a new cycle began with this word
    const std::int32_t index = f.question_history[static_cast<std::size_t>(f.history_pos - 1)];
    FUZZ_CHECK(index >= 0 && static_cast<std::size_t>(index) < lines.size());
    FUZZ_CHECK(asked.insert(index).second);  // never twice in one cycle
    FUZZ_CHECK(f.question_line == lines[static_cast<std::size_t>(index)]);
    FUZZ_CHECK(questions::Playable(f.question_line));
    const int n = questions::KanaCount(f.question_line);
    for (int i = 0; i < n; ++i) {
      const std::string_view group(f.question_line.data() + 2 * i, 2);
      FUZZ_CHECK(f.word_codes[static_cast<std::size_t>(i)] == StrToInt(group));
    }

    f.LayOutCardRow();
    for (const auto slot : f.card_slots) FUZZ_CHECK(slot == 999);
    FUZZ_CHECK(f.word_offset >= 0 && f.word_offset + n <= 10);
  }
  game.host.ClearLog();
  return 0;
}
