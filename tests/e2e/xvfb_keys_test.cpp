// The real game in a large X screen, played from the keyboard (xdotool types and presses keys)
// and zoomed: screenshots of the zoomed window are the game screen with every pixel a square.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "game/question_format.h"
#include "platform/sheet_loader.h"
#include "platform/window_settings.h"
#include "tests/e2e/process_support.h"
#include "tests/support/screen_checks.h"

namespace e2e {
namespace {

// The screen of `small` with every pixel made an n x n square.
Surface Scaled(const Surface& small, int n) {
  Surface big(small.Width() * n, small.Height() * n);
  for (int y = 0; y < big.Height(); ++y) {
    for (int x = 0; x < big.Width(); ++x)
      big.Data()[y * big.Width() + x] = small.Data()[(y / n) * small.Width() + x / n];
  }
  return big;
}

bool SamePixels(const Surface& a, const Surface& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() &&
         std::equal(a.Data(), a.Data() + a.Width() * a.Height(), b.Data());
}

int KeyX(const std::string& hiragana) { return 32 * kana::FromLeft(kana::Column(*kana::CodeOf(hiragana))) + 16; }
int KeyY(const std::string& hiragana) { return 290 + 32 * kana::Row(*kana::CodeOf(hiragana)) + 16; }

class KeysUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || Capture("command -v xdotool").empty() ||
        Capture("command -v import").empty()) {
      GTEST_FAIL() << "Xvfb, xdotool and ImageMagick's import are needed (scripts/packages.txt installs them)";
    }
    ASSERT_TRUE(x_.Up()) << "no Xvfb could be started: " << x_.Problem();
    // One word, "さかな", with matching sums: no warning box, a known word.
    const std::vector<std::string> kids = {LineOf("ねこ")};
    const std::vector<std::string> adults = {LineOf("さかな")};
    folder_.dir().Write(questions::kKidsFile, kids[0] + "\r\n");
    folder_.dir().Write(questions::kAdultsFile, adults[0] + "\r\n");
    folder_.dir().Write(questions::kKidsSumFile, questions::SumFileText(kids));
    folder_.dir().Write(questions::kAdultsSumFile, questions::SumFileText(adults));
  }

  // Starts the game and waits for its window at `zoom`, with the keyboard focus on it.
  void Launch(int zoom = 1) {
    std::vector<std::string> env;
    for (const auto& e : folder_.ChildEnvironment()) {
      if (e.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(e);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + x_.Display());
    game_ = std::make_unique<Child>(std::vector<std::string>{folder_.Exe()}, env, logs_.path(), logs_.File("game.log"));
    ASSERT_TRUE(WaitUntil([&] {
      window_ = X("xdotool search --onlyvisible --name '^VOLKARIN$' 2>/dev/null | head -n 1");
      return !window_.empty() || !game_->Running();
    }));
    ASSERT_FALSE(window_.empty()) << "no game window\n" << Logs();
    ASSERT_TRUE(WaitUntil([&] { return Shot(zoom); })) << Logs();
    ASSERT_TRUE(WaitUntil([&] {
      X("xdotool windowfocus " + window_ + " 2>/dev/null");
      return X("xdotool getwindowfocus 2>/dev/null") == window_;
    })) << "the window never took the keyboard focus";
  }

  std::string X(const std::string& command) const { return Capture("DISPLAY=" + x_.Display() + " " + command); }
  void Keys(const std::string& keys) { X("xdotool key --delay 30 " + keys); }
  void Type(const std::string& text) { X("xdotool type --delay 30 '" + text + "'"); }
  void ClickAt(int x, int y) {
    X("xdotool mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  // A screenshot of the game window at `zoom` into screen_; false when it could not be taken.
  bool Shot(int zoom = 1) {
    const std::string file = logs_.File("shot.png");
    std::filesystem::remove(file);
    X("import -window " + window_ + " " + file + " 2>/dev/null");
    screen_ = LoadSurface(file);
    return screen_.Width() == 544 * zoom && screen_.Height() == 450 * zoom;
  }
  bool ScreenShows(const std::function<bool(const Surface&)>& check, int zoom = 1) {
    return WaitUntil([&] { return Shot(zoom) && check(screen_); });
  }
  // Keeps the last screenshot for people to look at, beside the build's game folder.
  void Keep(const std::string& name) {
    const auto dir = std::filesystem::path(VOLKARIN_GAME_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(logs_.File("shot.png"), dir / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::string Kept() const { return folder_.dir().Read("volkarin2.dat"); }
  bool KeptBecomes(const std::string& bytes) {
    return WaitUntil([&] { return Kept() == bytes || !game_->Running(); }) && Kept() == bytes;
  }
  std::string Logs() const { return folder_.Logs() + logs_.Read("game.log"); }

  // Enter starts the game; returns once the word is dealt.
  void StartByKey() {
    Keys("Return");
    ASSERT_TRUE(ScreenShows([&](const Surface& s) {
      return ShowsPlain(s, 15 + 53 * 6, 206, sheets_.card, Rect{360, 54, 400, 108});
    })) << Logs();
    // The deal is over once the last card lies; the game takes guesses from then on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  bool SlotShowsFace(const Surface& s, int slot, const std::string& hiragana) const {
    const int code = *kana::CodeOf(hiragana);
    return ShowsPlain(s, 15 + 53 * slot, 206, sheets_.card,
                      RectAt(40 * kana::FromLeft(kana::Column(code)), 54 * kana::Row(code), 40, 54));
  }

  XServer x_{"2560x1600x24"};
  GameFolder folder_;
  TempDir logs_;
  std::unique_ptr<Child> game_;
  std::string window_;
  Surface screen_;
  const SpriteSheets& sheets_ = RealSheets();
};

TEST_F(KeysUnderX, AWordSolvedByTypingRomaji) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartByKey());
  Type("sa");
  ASSERT_TRUE(KeptBecomes(ContinuationFile(10, 1, 1, 0))) << Logs();
  // さ again, and a kana the keyboard does not have: nothing. Then い, one miss.
  Type("sa");
  Type("ヴ");
  Type("i");
  ASSERT_TRUE(KeptBecomes(ContinuationFile(10, 1, 1, 1))) << Logs();
  Type("k");  // waits, shown over the board
  ASSERT_TRUE(WaitUntil([&] { return Shot() && !ShowsPlain(screen_, 4, 264, sheets_.parts, RectAt(4, 264, 16, 20)); }))
      << "the waiting letter is not shown";
  Keep("keys-romaji-waiting");
  // Keys that come while cards turn are dropped, as clicks are: each hit is let finish.
  Type("a");
  ASSERT_TRUE(KeptBecomes(ContinuationFile(20, 1, 1, 1))) << Logs();
  Type("na");
  ASSERT_TRUE(KeptBecomes(ContinuationFile(20 + 10 + 950, 1, 1, 0))) << Logs();
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShowsFace(s, 4, "さ") && SlotShowsFace(s, 5, "か") && SlotShowsFace(s, 6, "な") &&
           ShowsPlain(s, 4, 264, sheets_.parts, RectAt(4, 264, 60, 22));  // no letter waits any more
  })) << Logs();
  Keep("keys-romaji-solved");
}

TEST_F(KeysUnderX, AWordSolvedWithTheKeyCursorOnly) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartByKey());
  // The first arrow shows the frame on あ; two to the left is さ.
  Keys("Down Left Left");
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return !ShowsPlain(s, KeyX("さ") - 16, KeyY("さ") - 16, sheets_.key, RectAt(KeyX("さ") - 16, 0, 32, 32));
  })) << "no frame on さ";
  Keep("keys-cursor");
  Keys("Return");
  ASSERT_TRUE(KeptBecomes(ContinuationFile(10, 1, 1, 0))) << Logs();
  Keys("space");        // さ again: tried, costs nothing
  Keys("Down Return");  // し: a miss
  ASSERT_TRUE(KeptBecomes(ContinuationFile(10, 1, 1, 1))) << Logs();
  Keys("Up Right Return");  // か
  ASSERT_TRUE(KeptBecomes(ContinuationFile(20, 1, 1, 1))) << Logs();
  Keys("Left Left Left Return");  // な
  ASSERT_TRUE(KeptBecomes(ContinuationFile(20 + 10 + 950, 1, 1, 0))) << Logs();
  // Solved: the frame is gone; な shows just its used look.
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShowsFace(s, 6, "な") &&
           ShowsPlain(s, KeyX("な") - 16, KeyY("な") - 16, sheets_.key, RectAt(KeyX("な") - 16, 160, 32, 32));
  })) << Logs();
  Keep("keys-cursor-solved");
}

TEST_F(KeysUnderX, ZoomedScreensAreTheGameScreenScaledAndTheZoomIsKept) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartByKey());
  Type("sa");
  ASSERT_TRUE(KeptBecomes(ContinuationFile(10, 1, 1, 0))) << Logs();
  // The figure swings between two pictures: keep both screens at zoom 1.
  std::vector<Surface> at1;
  ASSERT_TRUE(WaitUntil([&] {
    if (Shot() && std::none_of(at1.begin(), at1.end(), [&](const Surface& s) { return SamePixels(s, screen_); })) {
      at1.push_back(screen_);
    }
    return at1.size() == 2;
  }));
  Keep("zoom1");
  for (const int zoom : {2, 3}) {
    Keys("ctrl+plus");
    ASSERT_TRUE(ScreenShows(
        [&](const Surface& s) {
          return std::any_of(at1.begin(), at1.end(),
                             [&](const Surface& one) { return SamePixels(Scaled(one, zoom), s); });
        },
        zoom))
        << "zoom " << zoom << "\n"
        << Logs();
    Keep("zoom" + std::to_string(zoom));
    const std::string geometry = X("xdotool getwindowgeometry " + window_);
    const int w = 544 * zoom, h = 450 * zoom;
    EXPECT_NE(geometry.find("Position: " + std::to_string((2560 - w) / 2) + "," + std::to_string((1600 - h) / 2)),
              std::string::npos)
        << "not centred: " << geometry;
  }
  // At zoom 3 the screen has no room for 4: the zoom stays.
  Keys("ctrl+plus");
  // A click at the zoomed point of a key guesses that key (か), one at the zoomed point of い misses.
  Keys("ctrl+minus");
  ASSERT_TRUE(WaitUntil([&] { return Shot(2); }));
  ClickAt(2 * KeyX("か"), 2 * KeyY("か"));
  ASSERT_TRUE(KeptBecomes(ContinuationFile(20, 1, 1, 0))) << Logs();
  ClickAt(2 * KeyX("い") + 1, 2 * KeyY("い") + 1);
  ASSERT_TRUE(KeptBecomes(ContinuationFile(20, 1, 1, 1))) << Logs();
  EXPECT_EQ(folder_.dir().Read(window_settings::kFileName), "zoom=2\n");

  // The close box keeps the game; the next start comes back at zoom 2, centred.
  game_->Signal(SIGTERM);
  ASSERT_TRUE(game_->Wait().has_value()) << Logs();
  EXPECT_EQ(folder_.dir().Read("volkarin.dat").size(), 44u);
  EXPECT_EQ(folder_.dir().Read("volkarin2.dat").size(), 44u);
  ASSERT_NO_FATAL_FAILURE(Launch(2));
  EXPECT_NE(X("xdotool getwindowgeometry " + window_).find("Position: 736,350"), std::string::npos);
  // The resumed word shows at zoom 2 too.
  Keep("zoom2-restarted");
  Keys("ctrl+0");
  ASSERT_TRUE(WaitUntil([&] { return Shot(1); }));
  EXPECT_EQ(folder_.dir().Read(window_settings::kFileName), "zoom=1\n");
}

}  // namespace
}  // namespace e2e
