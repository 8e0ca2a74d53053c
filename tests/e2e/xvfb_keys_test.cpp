// The real game in a large X screen, played from the keyboard (xdotool types and presses keys)
// and zoomed: screenshots of the zoomed window are the game screen with every pixel a square.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "platform/window_settings.h"
#include "tests/e2e/support/game_under_x.h"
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

class KeysUnderX : public XvfbGameTest {
 protected:
  KeysUnderX() : XvfbGameTest("2560x1600x24") {}

  // Enter starts the game; returns once the word is dealt.
  void StartByKey() {
    Keys("Return");
    ASSERT_TRUE(ScreenShows([&](const Surface& s) { return SlotShows(s, 6, kFaceDown); })) << Logs();
    // The deal is over once the last card lies; the game takes guesses from then on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

TEST_F(KeysUnderX, AWordSolvedByTypingRomaji) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartByKey());
  Type("sa");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
  // さ again, and a kana the keyboard does not have: nothing. Then い, one miss.
  Type("sa");
  Type("ヴ");
  Type("i");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 1)) << Logs();
  Type("k");  // waits, shown over the board
  ASSERT_TRUE(WaitUntil([&] { return Shot() && !ShowsPlain(screen, 4, 264, sheets.parts, RectAt(4, 264, 16, 20)); }))
      << "the waiting letter is not shown";
  Keep("keys-romaji-waiting");
  // Each hit is let finish here; typing on while cards turn is the next test's.
  Type("a");
  ASSERT_TRUE(KeptFieldsBecome(20, 1, 1, 1)) << Logs();
  Type("na");
  ASSERT_TRUE(KeptFieldsBecome(20 + 10 + 950, 1, 1, 0)) << Logs();
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShows(s, 4, CardFace("さ")) && SlotShows(s, 5, CardFace("か")) && SlotShows(s, 6, CardFace("な")) &&
           ShowsPlain(s, 4, 264, sheets.parts, RectAt(4, 264, 60, 22));  // no letter waits any more
  })) << Logs();
  Keep("keys-romaji-solved");
}

TEST_F(KeysUnderX, RomajiTypedFastOrSlowSolvesEveryWordWithoutAMiss) {
  // Five words of each level whose spellings straddle the turns of their cards, typed straight
  // after Enter (the deal still running) 25 ms a key, then again on the next deal 250 ms a key.
  // Every kana typed is the one guessed: the word is solved with no miss both times.
  const struct {
    int difficulty;  // 0 kids, 1 adults
    const char* word;
    const char* romaji;
  } words[] = {
      {0, "かかし", "kakashi"},     {0, "きって", "kitte"},       {0, "りんご", "ringo"},
      {0, "でんしゃ", "densha"},    {0, "ちょうちょ", "choucho"}, {1, "きゃべつ", "kyabetsu"},
      {1, "しゃしん", "shashinn"},  {1, "ぱんだ", "panda"},       {1, "がっこう", "gakkou"},
      {1, "ちゅうしゃ", "chuusha"},
  };
  for (const auto& w : words) {
    WriteQuestionFiles(folder.dir().path(), {LineOf(w.word)}, {LineOf(w.word)});
    folder.dir().Write("volkarin.dat", Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, w.difficulty}));
    folder.dir().Remove("volkarin2.dat");
    ASSERT_NO_FATAL_FAILURE(Launch());
    const int worth = 10 * static_cast<int>(std::string_view(w.word).size() / 3) + 1000;
    Keys("Return");
    X(std::string("xdotool type --delay 25 ") + w.romaji);
    ASSERT_TRUE(KeptFieldsBecome(worth, w.difficulty, 1, 0)) << w.romaji << " fast\n" << Logs();
    Keys("Return");
    X(std::string("xdotool type --delay 250 ") + w.romaji);
    ASSERT_TRUE(KeptFieldsBecome(2 * worth, w.difficulty, 2, 0)) << w.romaji << " slowly\n" << Logs();
    game->Signal(SIGTERM);
    ASSERT_TRUE(game->Wait().has_value()) << Logs();
  }
}

TEST_F(KeysUnderX, AWordSolvedWithTheKeyCursorOnly) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartByKey());
  // The first arrow shows the frame on あ; two to the left is さ.
  Keys("Down Left Left");
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return !ShowsPlain(s, KeyX("さ") - 16, KeyY("さ") - 16, sheets.key, RectAt(KeyX("さ") - 16, 0, 32, 32));
  })) << "no frame on さ";
  Keep("keys-cursor");
  Keys("Return");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
  Keys("space");        // さ again: tried, costs nothing
  Keys("Down Return");  // し: a miss
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 1)) << Logs();
  Keys("Up Right Return");  // か
  ASSERT_TRUE(KeptFieldsBecome(20, 1, 1, 1)) << Logs();
  Keys("Left Left Left Return");  // な
  ASSERT_TRUE(KeptFieldsBecome(20 + 10 + 950, 1, 1, 0)) << Logs();
  // Solved: the frame is gone; な shows just its used look.
  ASSERT_TRUE(ScreenShows([&](const Surface& s) {
    return SlotShows(s, 6, CardFace("な")) &&
           ShowsPlain(s, KeyX("な") - 16, KeyY("な") - 16, sheets.key, RectAt(KeyX("な") - 16, 160, 32, 32));
  })) << Logs();
  Keep("keys-cursor-solved");
}

TEST_F(KeysUnderX, ZoomedScreensAreTheGameScreenScaledAndTheZoomIsKept) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NO_FATAL_FAILURE(StartByKey());
  Type("sa");
  ASSERT_TRUE(KeptFieldsBecome(10, 1, 1, 0)) << Logs();
  // The figure swings between two pictures: keep both screens at zoom 1.
  std::vector<Surface> at1;
  ASSERT_TRUE(WaitUntil([&] {
    if (Shot() && std::none_of(at1.begin(), at1.end(), [&](const Surface& s) { return SamePixels(s, screen); })) {
      at1.push_back(screen);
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
    // The window opened centred at zoom 1 and stays where it is while it fits there (zoom 2);
    // at zoom 3 it would reach past the right and bottom edges and moves back just that far.
    const std::string geometry = X("xdotool getwindowgeometry " + window);
    const int x = std::min((2560 - 544) / 2, 2560 - 544 * zoom), y = std::min((1600 - 450) / 2, 1600 - 450 * zoom);
    EXPECT_NE(geometry.find("Position: " + std::to_string(x) + "," + std::to_string(y)), std::string::npos)
        << "zoom " << zoom << " not in place: " << geometry;
  }
  // At zoom 3 the screen has no room for 4: the zoom stays.
  Keys("ctrl+plus");
  // A click at the zoomed point of a key guesses that key (か), one at the zoomed point of い misses.
  Keys("ctrl+minus");
  ASSERT_TRUE(WaitUntil([&] { return Shot(2); }));
  // The key cursor at zoom 2, for people to look at; Esc takes it away again.
  Keys("Down Left");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Keep("keys-cursor-zoom2", window);
  Keys("Escape");
  ClickAt(2 * KeyX("か"), 2 * KeyY("か"));
  ASSERT_TRUE(KeptFieldsBecome(20, 1, 1, 0)) << Logs();
  ClickAt(2 * KeyX("い") + 1, 2 * KeyY("い") + 1);
  ASSERT_TRUE(KeptFieldsBecome(20, 1, 1, 1)) << Logs();
  EXPECT_EQ(folder.dir().Read(window_settings::kFileName), "zoom=2\n");

  // The close box keeps the game; the next start comes back at zoom 2, centred.
  game->Signal(SIGTERM);
  ASSERT_TRUE(game->Wait().has_value()) << Logs();
  EXPECT_EQ(folder.dir().Read("volkarin.dat").size(), 44u);
  EXPECT_EQ(folder.dir().Read("volkarin2.dat").size(), 44u);
  ASSERT_NO_FATAL_FAILURE(Launch({}, 2));
  EXPECT_NE(X("xdotool getwindowgeometry " + window).find("Position: 736,350"), std::string::npos);
  // The resumed word shows at zoom 2 too.
  Keep("zoom2-restarted");
  Keys("ctrl+0");
  ASSERT_TRUE(WaitUntil([&] { return Shot(1); }));
  EXPECT_EQ(folder.dir().Read(window_settings::kFileName), "zoom=1\n");
}

}  // namespace
}  // namespace e2e
