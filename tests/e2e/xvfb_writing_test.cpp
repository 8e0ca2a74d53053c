// The real game under X: once a word ends, how it is written stands in the strip under the card
// row, painted over the game screen (zoomed with it), until the next word is dealt. The words
// and their writings are the shipped ones; screenshots are kept for people to look at.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "platform/window_settings.h"
#include "tests/e2e/support/game_under_x.h"
#include "tests/support/game_fixture.h"
#include "tests/support/screen_checks.h"

namespace e2e {
namespace {

// The strip under the cards, in game pixels, and the box the writing stands in.
constexpr int kStripTop = 262;
constexpr int kStripHeight = 24;
constexpr int kCardsCentre = 15 + (9 * 53 + 40) / 2;
constexpr std::uint32_t kBox = 0xFF181C48;  // (24, 28, 72)

double Luminance(std::uint32_t c) {
  const auto linear = [](std::uint32_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((c >> 16) & 0xFF) + 0.7152 * linear((c >> 8) & 0xFF) + 0.0722 * linear(c & 0xFF);
}

// What a screenshot shows in the strip at a zoom: the box's width centred under the cards,
// and the contrast between its brightest pixel (the text) and the box.
struct Strip {
  int box_left = -1, box_right = -1;  // game pixels, on the strip's middle line
  double contrast = 0;
};

Strip ReadStrip(const Surface& s, int zoom) {
  Strip strip;
  const int mid_y = (kStripTop + kStripHeight / 2) * zoom;
  for (int x = 0; x < s.Width(); ++x) {
    if ((s.Data()[mid_y * s.Width() + x] | 0xFF000000u) != kBox) continue;
    if (strip.box_left < 0) strip.box_left = x / zoom;
    strip.box_right = x / zoom;
  }
  if (strip.box_left < 0) return strip;
  double brightest = 0;
  for (int y = kStripTop * zoom; y < (kStripTop + kStripHeight) * zoom; ++y) {
    for (int x = strip.box_left * zoom; x <= strip.box_right * zoom; ++x)
      brightest = std::max(brightest, Luminance(s.Data()[y * s.Width() + x]));
  }
  strip.contrast = (brightest + 0.05) / (Luminance(kBox) + 0.05);
  return strip;
}

// The strip between the cards and the keys is the board picture again.
bool StripIsTheBoard(const Surface& s, const SpriteSheets& sheets) {
  return ShowsPlain(s, 4, kStripTop, sheets.parts, RectAt(4, kStripTop, 536, kStripHeight));
}

class WritingUnderX : public XvfbGameTest {
 protected:
  WritingUnderX() : XvfbGameTest("1600x1200x24") {}

  // One word for each level, the kids' level chosen by the records file when `kids`. A game
  // already running is ended first, and its kept game forgotten.
  void Play(const std::string& kids_word, const std::string& adults_word, bool kids, int zoom) {
    if (game != nullptr) {
      game->Signal(SIGTERM);
      ASSERT_TRUE(game->Wait().has_value()) << Logs();
      folder.dir().Remove("volkarin2.dat");
    }
    WriteQuestionFiles(folder.dir().path(), {LineOf(kids_word)}, {LineOf(adults_word)}, true);
    folder.dir().Write("volkarin.dat", Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kids ? 0 : 1}));
    folder.dir().Write(window_settings::kFileName, "zoom=" + std::to_string(zoom) + "\n");
    ASSERT_NO_FATAL_FAILURE(Launch({}, zoom));
    Keys("Return");
    ASSERT_TRUE(ScreenShows(
        [&](const Surface& s) {
          return zoom != 1 ||
                 SlotShows(s, 5 - static_cast<int>(LineOf(kids ? kids_word : adults_word).size()) / 4, kFaceDown);
        },
        zoom))
        << Logs();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the whole deal
  }

  // Waits for the writing box, keeps the screenshot and checks where it stands and its contrast.
  void ExpectWriting(const std::string& keep, int zoom) {
    Strip strip;
    const bool shown = ScreenShows(
        [&](const Surface& s) {
          strip = ReadStrip(s, zoom);
          return strip.box_left >= 0 && strip.contrast > 1.5;
        },
        zoom);
    if (!shown) Keep(keep + "-missing");
    ASSERT_TRUE(shown) << "no writing under the cards (see " << keep << "-missing)\n" << Logs();
    Keep(keep);
    const int centre = (strip.box_left + strip.box_right + 1) / 2;
    EXPECT_LE(std::abs(centre - kCardsCentre), 1) << strip.box_left << ".." << strip.box_right;
    EXPECT_GE(strip.box_right - strip.box_left, 20 - 1) << "a word of at least one character and its margins";
    EXPECT_GE(strip.contrast, 4.5);
  }
};

TEST_F(WritingUnderX, ASolvedKidsWordShowsItsWritingUntilTheNextWordIsDealt) {
  for (const int zoom : {1, 2}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    ASSERT_NO_FATAL_FAILURE(Play("さかな", "とけい", true, zoom));
    Type("sakana");
    ASSERT_NO_FATAL_FAILURE(ExpectWriting("writing-kids-solved-zoom" + std::to_string(zoom), zoom));
  }
  // The next word (Enter is the next-word button now): the strip is the board again.
  Keys("ctrl+0");
  ASSERT_TRUE(WaitUntil([&] { return Shot(1); }));
  Keys("Return");
  ASSERT_TRUE(ScreenShows([&](const Surface& s) { return StripIsTheBoard(s, sheets) && SlotShows(s, 4, kFaceDown); }))
      << Logs();
  Keep("writing-kids-next-word");
}

TEST_F(WritingUnderX, ASolvedAdultsWordShowsItsWriting) {
  for (const int zoom : {1, 2}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    ASSERT_NO_FATAL_FAILURE(Play("さかな", "こんぴゅーたー", false, zoom));
    Type("konnpyu-ta-");
    ASSERT_NO_FATAL_FAILURE(ExpectWriting("writing-adults-solved-zoom" + std::to_string(zoom), zoom));
  }
}

TEST_F(WritingUnderX, ALostGameShowsTheWritingAfterTheRevealUntilTheNextGame) {
  // Twenty kana that ちょとつもうしん does not hold.
  const std::string misses = "aihaekakikukekosasusesotatenaninuneno";
  for (const int zoom : {1, 2}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    ASSERT_NO_FATAL_FAILURE(Play("さかな", "ちょとつもうしん", false, zoom));
    Type(misses);
    ASSERT_NO_FATAL_FAILURE(ExpectWriting("writing-lost-zoom" + std::to_string(zoom), zoom));
  }
  Keys("ctrl+0");
  ASSERT_TRUE(WaitUntil([&] { return Shot(1); }));
  // A new game: the board is drawn again and the first word dealt.
  Keys("Return");
  ASSERT_TRUE(ScreenShows([&](const Surface& s) { return StripIsTheBoard(s, sheets) && SlotShows(s, 1, kFaceDown); }))
      << Logs();
}

}  // namespace
}  // namespace e2e
