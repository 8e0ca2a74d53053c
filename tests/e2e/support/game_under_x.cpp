/*
 * Runs the game on a private X server and drives it through shell tools: xdotool for mouse, keys
 * and focus, ImageMagick's import for pictures. Start launches the game and hands over to Await,
 * which stores the id of the game window in `window`; clicks and screenshots then address that id.
 * Shot puts its picture in `screen`, and the waiting methods poll with fresh pictures or fresh
 * reads of the kept-game file. Most of the waits also end when the game exits, so their results
 * are checked again afterwards.
 */
#include "tests/e2e/support/game_under_x.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/kana.h"
#include "platform/sheet_loader.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace e2e {

// The sheet is a grid of cells 40 wide and 54 high: a kana with FromLeft 2 and row 1 starts at
// (80, 54). CodeOf must know the kana, since its result is dereferenced unchecked.
Rect CardFace(const std::string& hiragana) {
  const int code = *kana::CodeOf(hiragana);
  return RectAt(40 * kana::FromLeft(kana::Column(code)), 54 * kana::Row(code), 40, 54);
}
// Keys are 32 pixels square and 16 reaches the middle: FromLeft 3 gives x = 112, and row 2 gives y
// = 290 + 64 + 16 = 370.
int KeyX(const std::string& hiragana) { return 32 * kana::FromLeft(kana::Column(*kana::CodeOf(hiragana))) + 16; }
int KeyY(const std::string& hiragana) { return 290 + 32 * kana::Row(*kana::CodeOf(hiragana)) + 16; }

GameUnderX::GameUnderX(const std::string& screen) : x(screen), sheets(RealSheets()), kept_folder(folder.dir().path()) {
  WriteOneWordQuestions(folder.dir().path());
}

namespace {

// Whether a screenshot shows anything but one colour: a window just mapped is still blank.
bool Painted(const Surface& shot) {
  // An empty picture counts as unpainted, and the test on n keeps the first pixel from being read
  // when there is none.
  const int n = shot.Width() * shot.Height();
  return n > 0 && std::any_of(shot.Data(), shot.Data() + n, [&](auto pixel) { return pixel != shot.Data()[0]; });
}

}  // namespace

std::string GameUnderX::Unready() const {
  // Xvfb is looked for at the fixed path XServer runs it from; the other two are looked up on
  // PATH, where `command -v` prints nothing for a missing tool.
  if (::access("/usr/bin/Xvfb", X_OK) != 0 || Capture("command -v xdotool").empty() ||
      Capture("command -v import").empty()) {
    return "Xvfb, xdotool and ImageMagick's import are needed (scripts/packages.txt installs them)";
  }
  if (!x.Up()) return "no Xvfb could be started: " + x.Problem();
  return "";
}

std::string GameUnderX::Start(const std::vector<std::string>& env, int zoom) {
  std::vector<std::string> all = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.Display()};
  // These entries displace the folder's own of the same name in Launch, so xcb wins over its
  // offscreen platform.
  all.insert(all.end(), env.begin(), env.end());
  game = folder.Launch("game", all);
  return Await(zoom);
}

std::string GameUnderX::WindowNamed(const std::string& title) {
  std::string id;
  WaitUntil([&] {
    // xdotool takes the name as a regular expression: the anchors demand the whole title, and
    // special characters in `title` act as a pattern.
    id = X("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1");
    return !id.empty() || !game->Running();
  });
  return id;
}

std::string GameUnderX::Await(int zoom) {
  window.clear();
  // The window is looked up afresh each time: a window shown and not yet painted, or one that
  // makes way for another, is not the game yet.
  const bool shown = WaitUntil([&] {
    window = X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null | head -n 1");
    // Shot must come before Painted, because it loads the picture that Painted looks at. The wait
    // also succeeds when the game ends, which is why Running is asked again below.
    return (!window.empty() && Shot(zoom) && Painted(screen)) || !game->Running();
  });
  if (window.empty()) return "no game window\n" + Logs();
  if (!shown || !game->Running()) return "the window never showed the game\n" + Logs();
  // Focus is requested again on each try and read back, because Keys and Type name no window:
  // their input goes to whichever one has the focus.
  if (!WaitUntil([&] {
        X("xdotool windowfocus " + window + " 2>/dev/null");
        return X("xdotool getwindowfocus 2>/dev/null") == window;
      })) {
    return "the window never took the keyboard focus\n" + Logs();
  }
  return "";
}

std::string GameUnderX::X(const std::string& command) const {
  // In a pipeline the assignment reaches just the first command, so the one that needs the display
  // has to stand first.
  return Capture("DISPLAY=" + x.Display() + " " + command);
}

void GameUnderX::ClickAt(int at_x, int at_y) {
  X("xdotool mousemove --window " + window + " " + std::to_string(at_x) + " " + std::to_string(at_y) + " click 1");
}

void GameUnderX::ClickKey(const std::string& hiragana) { ClickAt(KeyX(hiragana), KeyY(hiragana)); }

// The keys are left unquoted so that the shell splits "ctrl+plus Return" into two presses. Typed
// text below is put in single quotes and so must not contain one.
void GameUnderX::Keys(const std::string& keys) { X("xdotool key --delay 30 " + keys); }
void GameUnderX::Type(const std::string& text) { X("xdotool type --delay 30 '" + text + "'"); }

bool GameUnderX::Shot(int zoom) {
  const std::string file = shots_.File("shot.png");
  // Without this, a failed import would leave the previous picture to be taken for a new one.
  std::filesystem::remove(file);
  X("import -window " + window + " " + file + " 2>/dev/null");
  screen = LoadSurface(file);
  // Zoom 2, for example, needs exactly 1088 by 900.
  return screen.Width() == 544 * zoom && screen.Height() == 450 * zoom;
}

bool GameUnderX::ScreenShows(const std::function<bool(const Surface&)>& check, int zoom) {
  // The size is tested first, so `check` sees pictures of the expected size; the one that passed
  // stays in `screen`.
  return WaitUntil([&] { return Shot(zoom) && check(screen); });
}

bool GameUnderX::SlotShows(const Surface& shown, int slot, const Rect& card) const {
  // Slots are 53 pixels apart: slot 0 starts at x = 15 and slot 9 at 15 + 477 = 492.
  return ShowsPlain(shown, 15 + 53 * slot, 206, sheets.card, card);
}

void GameUnderX::Keep(const std::string& name, const std::string& of) const {
  namespace fs = std::filesystem;
  const auto dir = fs::path(VOLKARIN_GAME_DIR).parent_path() / "screenshots";
  fs::create_directories(dir);
  // Another run may keep the same picture at the same time: each writes a file of its own and
  // renames it into place.
  const auto part = dir / (name + ".png." + std::to_string(::getpid()));
  std::error_code ignored;
  if (!of.empty()) {
    // The "png:" prefix names the format, since the file name ends in a process id instead of an
    // extension.
    X("import -window " + of + " png:" + part.string() + " 2>/dev/null");
  } else {
    fs::copy_file(shots_.File("shot.png"), part, fs::copy_options::overwrite_existing, ignored);
  }
  if (fs::exists(part, ignored)) fs::rename(part, dir / (name + ".png"), ignored);
}

std::string GameUnderX::Kept() const {
  // A file that can't be opened reads as an empty string, so waiting for empty bytes also succeeds
  // when there is no file.
  std::ifstream in(kept_folder + "/volkarin2.dat", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool GameUnderX::KeptBecomes(const std::string& bytes) {
  // The last comparison decides, so a game that wrote the bytes and then ended still passes.
  return WaitUntil([&] { return Kept() == bytes || !game->Running(); }) && Kept() == bytes;
}

bool GameUnderX::KeptFieldsBecome(std::int32_t score, std::int32_t difficulty, std::int32_t question_no,
                                  std::int32_t misses) {
  const std::string fields = Words({score, difficulty, question_no, misses});
  // A file shorter than 16 bytes gives a shorter string, which doesn't match, so the wait goes on.
  const auto holds = [&] { return Kept().substr(0, 16) == fields; };
  return WaitUntil([&] { return holds() || !game->Running(); }) && holds();
}

}  // namespace e2e
