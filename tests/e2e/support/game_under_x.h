// The real game in an X server of its own: started from a private copy of the game folder
// with one known word ("さかな" for the adults), driven by xdotool at exact pixels, watched
// through screenshots (ImageMagick's import) and the files it writes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "tests/e2e/support/process_support.h"

namespace e2e {

/// Where a kana (hiragana) lies on the card sheet, and the face-down card.
Rect CardFace(const std::string& hiragana);
inline constexpr Rect kFaceDown{360, 54, 400, 108};
/// The centre of a kana's on-screen key at zoom 1.
int KeyX(const std::string& hiragana);
int KeyY(const std::string& hiragana);

class GameUnderX {
 public:
  /// `screen` is the X screen, "<width>x<height>x<depth>".
  explicit GameUnderX(const std::string& screen = "800x600x24");
  GameUnderX(const GameUnderX&) = delete;
  GameUnderX& operator=(const GameUnderX&) = delete;

  /// Empty when the tools are there and the X server is up; otherwise what is missing.
  std::string Unready() const;

  /// Starts the game on our display (`env` on top of the folder's environment) and waits until
  /// its window shows the game at `zoom` and holds the keyboard focus. Empty on success,
  /// otherwise what went wrong with the game's output.
  std::string Start(const std::vector<std::string>& env = {}, int zoom = 1);
  /// Waits until the game started as `game` (from the folder or from anywhere else) shows its
  /// window at `zoom` and holds the keyboard focus; empty on success, else what went wrong.
  std::string Await(int zoom = 1);
  /// Waits for a visible window of that title (a box: "確認"); its id, empty when none came.
  std::string WindowNamed(const std::string& title);

  /// Runs a shell command against our display; what it printed.
  std::string X(const std::string& command) const;
  /// A click of the left button at a point of the game window.
  void ClickAt(int x, int y);
  /// A click on the on-screen key of a kana (hiragana) at zoom 1.
  void ClickKey(const std::string& hiragana);
  /// Key presses ("ctrl+plus Return") and typed text, as from a keyboard.
  void Keys(const std::string& keys);
  void Type(const std::string& text);

  /// Takes a screenshot of the game window into `screen`; false unless it has the size of the
  /// game at `zoom`.
  bool Shot(int zoom = 1);
  /// Waits until a screenshot passes `check`.
  bool ScreenShows(const std::function<bool(const Surface&)>& check, int zoom = 1);
  /// Whether slot `slot` (0..9) of the card row on `shown` is `card` of the card sheet.
  bool SlotShows(const Surface& shown, int slot, const Rect& card) const;
  /// Keeps the last screenshot, or one of the window `of` taken now, for people to look at,
  /// beside the build's game folder.
  void Keep(const std::string& name, const std::string& of = "") const;

  /// The kept-game file's bytes (in `kept_folder`), and a wait until it holds `bytes` (false if
  /// the game ended first).
  std::string Kept() const;
  bool KeptBecomes(const std::string& bytes);
  /// A wait until the kept game's four fields (its first 16 bytes) are these; the word kept
  /// after them is not looked at.
  bool KeptFieldsBecome(std::int32_t score, std::int32_t difficulty, std::int32_t question_no, std::int32_t misses);
  /// Every log of the game so far, for failure messages.
  std::string Logs() const { return folder.Logs(); }

  XServer x;
  GameFolder folder;
  std::unique_ptr<Child> game;
  std::string window;  // the game window's id, once started
  Surface screen;      // the last screenshot
  const SpriteSheets& sheets;
  std::string kept_folder;  // where the game keeps its files: the folder's own, unless installed

 private:
  TempDir shots_;  // where screenshots are taken
};

/// A test of the game under X: it fails at once when a tool or the server is missing.
class XvfbGameTest : public ::testing::Test, public GameUnderX {
 protected:
  explicit XvfbGameTest(const std::string& screen = "800x600x24") : GameUnderX(screen) {}
  void SetUp() override {
    const std::string why = Unready();
    ASSERT_TRUE(why.empty()) << why;
  }
  /// Starts the game; call it as ASSERT_NO_FATAL_FAILURE(Launch()).
  void Launch(const std::vector<std::string>& env = {}, int zoom = 1) {
    const std::string why = Start(env, zoom);
    ASSERT_TRUE(why.empty()) << why;
  }
};

}  // namespace e2e
