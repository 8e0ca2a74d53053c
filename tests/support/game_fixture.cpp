/*
 * Builds the folder, files and input that a game test runs on. Question files are written from
 * hiragana words that LineOf turns into digit pairs, and Start then opens a form over the same
 * folder with the fake host and the shared sheets. Guess and Miss work through Click, so a guess
 * takes the same mouse path as a player's. They need a form, so Start or StartAndPlay comes first.
 */
#include "tests/support/game_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "game/question_format.h"
#include "platform/files.h"
#include "platform/sheet_loader.h"

#ifndef VOLKARIN_SOURCE_DIR
#error "VOLKARIN_SOURCE_DIR must name the source tree"
#endif

TempDir::TempDir(Where where) {
  std::error_code ignored;
  // With an error code, a missing /dev/shm yields false instead of an exception, and the ordinary
  // temporary folder is used.
  const std::filesystem::path base = where == Where::kMemory && std::filesystem::is_directory("/dev/shm", ignored)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string pattern = (base / "volkarin-test-XXXXXX").string();
  // mkdtemp fills in the six X characters inside `pattern` itself, so it needs a writable buffer.
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights come back first, as a folder left without them could not be emptied. Both calls
  // take an error code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
void TempDir::Remove(const std::string& name) const { std::filesystem::remove(File(name)); }

std::ostream& operator<<(std::ostream& os, Phase phase) {
  switch (phase) {
    case Phase::kIdle:
      return os << "idle";
    case Phase::kPlaying:
      return os << "playing";
    case Phase::kSolved:
      return os << "solved";
  }
  return os << "phase " << static_cast<int>(phase);
}

const SpriteSheets& RealSheets() {
  // Decoded on the first call and then shared by the whole test process.
  static const SpriteSheets sheets = [] {
    const std::string root = std::string(VOLKARIN_SOURCE_DIR) + "/assets/sheets/";
    return SpriteSheets{LoadSurface(root + "Image_Key.png"), LoadSurface(root + "Image_card.png"),
                        LoadSurface(root + "Image_parts.png")};
  }();
  return sheets;
}

std::string LineOf(const std::string& hiragana) {
  std::string line;
  for (std::size_t i = 0; i < hiragana.size(); i += 3) {  // every kana of the grid is three UTF-8 bytes
    const auto code = kana::CodeOf(hiragana.substr(i, 3));
    if (!code) throw std::invalid_argument("not a kana of the grid: " + hiragana);
    // Both digits are written even below ten, so code 9 becomes "09" and each kana keeps exactly
    // two characters.
    line += std::to_string(*code / 10) + std::to_string(*code % 10);
  }
  return line;
}

std::string Words(const std::vector<std::int32_t>& words) {
  std::string bytes;
  for (const std::int32_t w : words) {
    const auto u = static_cast<std::uint32_t>(w);
    // Shifting an unsigned value gives the low byte first on any machine: 1200 is 0x4B0 and
    // becomes B0 04 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  return bytes;
}

std::string ContinuationFile(std::int32_t score, std::int32_t difficulty, std::int32_t question_no,
                             std::int32_t misses) {
  // Four words make 16 bytes, and 28 zero bytes fill the file up to 44.
  return Words({score, difficulty, question_no, misses}) + std::string(28, '\0');
}

std::vector<std::string> DealLog(int cards) {
  std::vector<std::string> log;
  for (int i = 0; i < cards; ++i) log.insert(log.end(), {"pump", "pause 200", "cue cardset.wav"});
  return log;
}

void WriteQuestionFiles(const std::string& folder, const std::vector<std::string>& kids,
                        const std::vector<std::string>& adults, bool kids_sum_matches) {
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush brings a failed write to light here, with the file's name, rather than later as a
    // puzzling game result.
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + name + " in " + folder);
  };
  std::string kids_text, adults_text;
  for (const auto& l : kids) kids_text += l + "\r\n";
  for (const auto& l : adults) adults_text += l + "\r\n";
  write(questions::kKidsFile, kids_text);
  write(questions::kAdultsFile, adults_text);
  // Only the kids' sum can be made wrong; the adults' sum is computed from its lines in either
  // case.
  write(questions::kKidsSumFile, kids_sum_matches ? questions::SumFileText(kids) : "12345\r\n");
  write(questions::kAdultsSumFile, questions::SumFileText(adults));
}

void WriteOneWordQuestions(const std::string& folder) {
  WriteQuestionFiles(folder, {LineOf("ねこ")}, {LineOf("さかな")});
}

GameTest::GameTest(TempDir::Where where) : dir(where) { dir.Write(kPortableMarker, ""); }

void GameTest::WriteQuestions(const std::vector<std::string>& kids, const std::vector<std::string>& adults,
                              bool verified) {
  WriteQuestionFiles(dir.path(), kids, adults, verified);
}

void GameTest::NewRun() {
  // The form was given this host, so it is destroyed before the host's state is replaced.
  form.reset();
  host = FakeHost();
  // Removing a file that does not exist is no error, so this also works before anything was saved.
  dir.Remove("volkarin.dat");
  dir.Remove("volkarin2.dat");
}

void GameTest::NewRunKeepingFiles() {
  form.reset();
  host = FakeHost();
}

TForm1& GameTest::Start() {
  // The new form is built before a form still held is destroyed. Calling NewRun or
  // NewRunKeepingFiles between two starts keeps their lives apart.
  form = std::make_unique<TForm1>(host, RealSheets(), dir.File("volkarin"));
  return *form;
}

TForm1& GameTest::StartAndPlay() {
  Start();
  Click(388, 130);
  return *form;
}

void GameTest::Click(int x, int y) {
  form->Image_mainMouseDown(MouseButton::kLeft, {}, x, y);
  form->Image_mainMouseUp(MouseButton::kLeft, {}, x, y);
}

void GameTest::Guess(const std::string& hiragana) {
  // The text must be a single kana of the grid, since the code is taken without a check.
  const int code = *kana::CodeOf(hiragana);
  Click(KeyX(code), KeyY(code));
}

// Walks the codes in ascending order and looks at `key_used` afresh each time, so repeated calls
// carry on with unused keys. When the keys run out it returns with fewer misses than asked.
void GameTest::Miss(int misses) {
  for (int code = 0; code < kana::kCodeCount && misses > 0; ++code) {
    if (kana::IsBlank(code) || form->key_used[static_cast<std::size_t>(code)] != 0) continue;
    bool in_word = false;
    // A kana takes two digits of the question line, so a line of six digits means three entries of
    // `word_codes` to compare.
    for (int i = 0; i < static_cast<int>(form->question_line.size() / 2); ++i) {
      in_word = in_word || form->word_codes[static_cast<std::size_t>(i)] == code;
    }
    if (in_word) continue;
    Click(KeyX(code), KeyY(code));
    --misses;
  }
}
