// The number routines, the miss meter, the figure's pace and frames, and the score panels.
#include <gtest/gtest.h>

#include <cstdint>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/sheet_loader.h"
#include "platform/window_icon.h"
#include "store/records.h"
#include "tests/support/game_fixture.h"
#include "tests/support/qt_app.h"
#include "tests/support/screen_checks.h"
#include "view/layout.h"

namespace {

class DrawingTest : public GameTest {
 protected:
  void SetUp() override {
    WriteQuestions({LineOf("ねこ")}, {LineOf("さかな")});
    Start();
  }
  ::testing::AssertionResult Background(int x, int y, int w, int h) const {
    return ShowsPlain(form->Image_main, x, y, form->Image_parts, RectAt(x, y, w, h));
  }
  // Shows `text` in big digits from (x, y), then blank background up to `cells`.
  void ExpectBigNumber(const std::string& text, int cells, int x, int y) const {
    if (!text.empty()) {
      EXPECT_TRUE(ShowsBigDigits(form->Image_main, form->Image_parts, x, y, text));
    }
    for (int i = static_cast<int>(text.size()); i < cells; ++i) {
      EXPECT_TRUE(Background(x + 14 * i, y, 14, 16)) << text << " blank cell " << i;
    }
  }
};

TEST_F(DrawingTest, BigNumberFieldCases) {
  const struct {
    std::string text;
    int cells;
  } cases[] = {{"950", 4}, {"", 4}, {"12345", 4}, {"0000000", 7}, {"7", 1}};
  for (const auto& c : cases) {
    form->Image_main.FillRect(RectAt(100, 200, 100, 16), kBlack);  // something to clear
    form->DrawBigNumber(c.text, c.cells, 100, 200);
    ExpectBigNumber(c.text, c.cells, 100, 200);
  }
  // Drawn twice the same: the cells are laid on clean background each time.
  const Surface once = (form->DrawBigNumber("88", 2, 20, 220), form->Image_main);
  form->DrawBigNumber("88", 2, 20, 220);
  EXPECT_TRUE(form->Image_main == once);
}

TEST_F(DrawingTest, SmallNumberDrawsAllEightDateDigitsOverASixCellField) {
  form->DrawSmallNumber("20261216", 6, 114, 26);
  EXPECT_TRUE(ShowsSmallDigits(form->Image_main, form->Image_parts, 114, 26, "20261216"));
}

TEST_F(DrawingTest, MissMeterLightsThePrefixOfTheBars) {
  const int widths[21] = {0, 9, 18, 27, 36, 44, 53, 62, 70, 79, 88, 97, 105, 114, 123, 132, 140, 149, 158, 167, 173};
  for (int count = 0; count <= 20; ++count) {
    EXPECT_EQ(MissMeterWidth(count), widths[count]) << count;
    form->DrawBoard();
    const Surface before = form->Image_main;
    form->DrawMissMeter(count);
    const int w = widths[count];
    if (w > 0) {
      EXPECT_TRUE(ShowsPlain(form->Image_main, 8, 100, form->Image_parts, RectAt(263, 586, w, 28)));
    }
    // Right of the lit part, the meter is as it was (unlit).
    EXPECT_TRUE(form->Image_main.SameAs(RectAt(8 + w, 100, 173 - w, 28), before, RectAt(8 + w, 100, 173 - w, 28)))
        << count;
  }
}

TEST(FigureTest, PaceAndFramesByPhaseAndMisses) {
  const struct {
    Phase phase;
    int misses, pace;
    FigureFrame even, odd;
  } cases[] = {
      {Phase::kIdle, 0, 8, FigureFrame::kRest, FigureFrame::kCalm},
      {Phase::kPlaying, 10, 8, FigureFrame::kRest, FigureFrame::kCalm},
      {Phase::kPlaying, 11, 7, FigureFrame::kRest, FigureFrame::kWorried},
      {Phase::kPlaying, 15, 7, FigureFrame::kRest, FigureFrame::kWorried},
      {Phase::kPlaying, 16, 4, FigureFrame::kStruggleA, FigureFrame::kStruggleB},
      {Phase::kPlaying, 18, 4, FigureFrame::kStruggleA, FigureFrame::kStruggleB},
      {Phase::kPlaying, 19, 3, FigureFrame::kStruggleA, FigureFrame::kStruggleB},
      {Phase::kIdle, 20, 3, FigureFrame::kFallenB, FigureFrame::kFallenA},
      {Phase::kSolved, 0, 8, FigureFrame::kRest, FigureFrame::kCheer},
      {Phase::kSolved, 17, 8, FigureFrame::kRest, FigureFrame::kCheer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FigurePace(c.phase, c.misses), c.pace) << c.phase << "/" << c.misses;
    EXPECT_EQ(ChooseFigureFrame(c.phase, c.misses, false), c.even) << c.phase << "/" << c.misses;
    EXPECT_EQ(ChooseFigureFrame(c.phase, c.misses, true), c.odd) << c.phase << "/" << c.misses;
  }
}

TEST_F(DrawingTest, FigureChangesOnlyOnMultiplesOfItsPace) {
  form->miss_count = 16;
  form->phase = Phase::kPlaying;
  for (int tick = 1; tick <= 12; ++tick) {
    const bool frame_before = form->anim_frame;
    const Surface before = form->Image_main;
    host.Tick();
    EXPECT_EQ(form->anim_tick, tick);
    if (tick % 4 != 0) {
      EXPECT_EQ(form->anim_frame, frame_before) << tick;
      EXPECT_TRUE(form->Image_main == before) << "tick " << tick << " draws nothing";
    } else {
      EXPECT_NE(form->anim_frame, frame_before) << tick;
      const FigureFrame shown = frame_before ? FigureFrame::kStruggleB : FigureFrame::kStruggleA;
      EXPECT_TRUE(ShowsPlain(form->Image_main, 219, 5, form->Image_parts, FigureFrameRect(shown))) << tick;
    }
  }
  // A change of pace takes effect at the next multiple of the new pace; the tick is never reset.
  form->miss_count = 0;
  for (int tick = 13; tick <= 16; ++tick) host.Tick();
  EXPECT_EQ(form->anim_tick, 16);
  EXPECT_TRUE(host.Cues().empty()) << "no hang cue without a lost game";
}

// The ticks the game calls quiet change nothing, the one after them changes the figure, and
// counting them as passed leaves the game where running them would: the window's timer sleeps
// through them on that word.
TEST_F(DrawingTest, QuietTicksChangeNothingAndTheNextOneChangesTheFigure) {
  const struct {
    Phase phase;
    int misses;
    std::int32_t tick;
  } cases[] = {
      {Phase::kIdle, 0, 0},          {Phase::kIdle, 0, 7},     {Phase::kPlaying, 12, 5},
      {Phase::kPlaying, 17, 2},      {Phase::kPlaying, 19, 1}, {Phase::kSolved, 3, 9},
      {Phase::kIdle, 20, 4},  // the lost game: the fallen figure and its cue
      {Phase::kPlaying, 16, INT32_MAX - 2},  // the count wraps round on the way
      {Phase::kPlaying, 12, -3},
  };
  for (const auto& c : cases) {
    form->phase = c.phase;
    form->miss_count = c.misses;
    form->hang_sound_pending = c.misses == 20;
    form->anim_tick = c.tick;
    const int quiet = form->QuietTicksComing();
    EXPECT_GE(quiet, 0);
    EXPECT_LT(quiet, FigurePace(c.phase, c.misses));
    // Run them: nothing changes but the count.
    form->Image_main.TakeChanged();
    const bool frame = form->anim_frame;
    const std::size_t cues = host.Cues().size();
    for (int i = 0; i < quiet; ++i) host.Tick();
    EXPECT_EQ(form->anim_frame, frame) << c.phase << "/" << c.misses << " from " << c.tick;
    const Rect nothing = form->Image_main.TakeChanged();
    EXPECT_TRUE(nothing.Width() <= 0 || nothing.Height() <= 0) << c.phase << "/" << c.misses << " from " << c.tick;
    const std::int32_t after_running = form->anim_tick;
    EXPECT_EQ(form->QuietTicksComing(), 0) << "the next tick changes the figure";
    // Counted as passed instead, from the same start: the same count.
    form->anim_tick = c.tick;
    form->PassQuietTicks(quiet);
    EXPECT_EQ(form->anim_tick, after_running);
    host.Tick();
    EXPECT_NE(form->anim_frame, frame) << c.phase << "/" << c.misses << " from " << c.tick;
    EXPECT_EQ(host.Cues().size(), cues + (c.misses == 20 ? 1u : 0u)) << "the fallen figure's cue comes with it";
  }
  // A start-up that failed is closed at the very next tick.
  form->fatal_error = true;
  EXPECT_EQ(form->QuietTicksComing(), 0);
  form->fatal_error = false;
}

TEST_F(DrawingTest, HighScoreIsRaisedOnlyWhenVerifiedAndBeaten) {
  const struct {
    const char* what;
    bool verified;
    int high, score;
    int expected;
    const char* date;
  } cases[] = {
      {"verified and beaten", true, 1000, 1230, 1230, "20261216"},
      {"unverified", false, 1000, 1230, 1000, "20250102"},
      {"equal score", true, 1000, 1000, 1000, "20250102"},
      {"lower score", true, 1000, 10, 1000, "20250102"},
  };
  for (const auto& c : cases) {
    form->difficulty = 0;
    form->questions_verified = c.verified;
    form->high_score_kids = c.high;
    form->kids_hs_year = "2025";
    form->kids_hs_month = "01";
    form->kids_hs_day = "02";
    form->high_score_adult = 77;
    form->score = c.score;
    dir.Write("volkarin.dat", "untouched");
    const bool raised = c.expected != c.high;
    EXPECT_EQ(form->UpdateHighScore(), raised) << c.what;
    // A raised high score is on disk before anything else happens.
    const store::Bytes44 now = store::EncodeRecords(form->records);
    EXPECT_EQ(dir.Read("volkarin.dat"), raised ? std::string(now.begin(), now.end()) : "untouched") << c.what;
    EXPECT_EQ(form->high_score_kids, c.expected) << c.what;
    EXPECT_EQ(form->kids_hs_year + form->kids_hs_month + form->kids_hs_day, c.date) << c.what;
    EXPECT_EQ(form->high_score_adult, 77) << c.what << ": the other level never changes";
    ExpectBigNumber(("000000" + std::to_string(c.expected)).substr(std::to_string(c.expected).size() - 1), 7, 107, 6);
    EXPECT_TRUE(ShowsSmallDigits(form->Image_main, form->Image_parts, 114, 26, c.date)) << c.what;
    // The kids label beside 難易度.
    EXPECT_TRUE(ShowsMasked(form->Image_main, 425, 56, form->Image_parts, 263, 614, 263, 629, 43, 15, form->Image_parts,
                            425, 56));
  }
}

TEST_F(DrawingTest, DateStampPadsMonthAndDay) {
  host.today = {2027, 3, 5};
  EXPECT_EQ(form->DateStamp(), "20270305");
  form->difficulty = 0;
  form->questions_verified = true;
  form->score = 5;
  form->UpdateHighScore();
  EXPECT_EQ(form->kids_hs_year, "2027");
  EXPECT_EQ(form->kids_hs_month, "03");
  EXPECT_EQ(form->kids_hs_day, "05");
}

TEST_F(DrawingTest, NoDateMeansNoDigitsAndNoBrackets) {
  form->difficulty = 1;
  form->UpdateHighScore();
  EXPECT_TRUE(Background(107, 25, 98, 15));
  EXPECT_TRUE(
      ShowsMasked(form->Image_main, 425, 56, form->Image_parts, 306, 614, 306, 629, 43, 15, form->Image_parts, 425, 56))
      << "the adults label";
}

TEST_F(DrawingTest, FirstScreenAfterStartUp) {
  const Surface& s = form->Image_main;
  const Surface& parts = form->Image_parts;
  // The keyboard: the sheet's upper half, pixel for pixel.
  EXPECT_TRUE(ShowsPlain(s, 0, 290, form->Image_Key, RectAt(0, 0, 544, 160)));
  // Labels on the board.
  EXPECT_TRUE(ShowsMasked(s, 9, 6, parts, 0, 653, 0, 669, 91, 16, parts, 9, 6));            // HI-SCORE
  EXPECT_TRUE(ShowsMasked(s, 352, 6, parts, 91, 653, 91, 669, 67, 16, parts, 352, 6));      // SCORE
  EXPECT_TRUE(ShowsMasked(s, 29, 77, parts, 158, 653, 158, 669, 69, 16, parts, 29, 77));    // BONUS
  EXPECT_TRUE(ShowsMasked(s, 370, 33, parts, 367, 653, 367, 669, 50, 14, parts, 370, 33));  // 問題No.
  EXPECT_TRUE(ShowsMasked(s, 376, 56, parts, 396, 614, 396, 629, 43, 15, parts, 376, 56));  // 難易度
  // Numbers: high score and score 0000000, word value 1000, question number 0.
  ExpectBigNumber("0000000", 7, 107, 6);
  ExpectBigNumber("0000000", 7, 426, 6);
  ExpectBigNumber("1000", 4, 104, 77);
  ExpectBigNumber("0", 4, 426, 31);
  // The unlit meter, the figure at rest, the idle buttons, ten empty slots.
  EXPECT_TRUE(Background(8, 100, 173, 28));
  EXPECT_TRUE(Background(219, 5, 108, 148));
  EXPECT_TRUE(ShowsPlain(s, 374, 101, parts, Rect{0, 586, 170, 653}));
  for (int slot = 0; slot < 10; ++slot) {
    EXPECT_TRUE(ShowsPlain(s, 15 + 53 * slot, 206, parts, Rect{465, 586, 505, 640})) << slot;
  }
  // HELP stays as the board picture has it.
  EXPECT_TRUE(Background(511, 173, 29, 8));
}

}  // namespace

namespace {

// The game draws from the sheets packed into its executable at build time; they must be the
// committed pictures pixel for pixel (a packer that dropped a row, swapped red and blue or lost
// the alpha byte would show here).
TEST(PackedSheetsTest, TheExecutableCarriesTheCommittedPictures) {
  const SpriteSheets packed = LoadSpriteSheets();
  const SpriteSheets& committed = RealSheets();
  const struct {
    const char* name;
    const Surface& packed;
    const Surface& committed;
  } cases[] = {
      {"Image_Key", packed.key, committed.key},
      {"Image_card", packed.card, committed.card},
      {"Image_parts", packed.parts, committed.parts},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.committed.Empty()) << c.name;
    EXPECT_EQ(c.packed.Width(), c.committed.Width()) << c.name;
    EXPECT_EQ(c.packed.Height(), c.committed.Height()) << c.name;
    EXPECT_TRUE(c.packed == c.committed) << c.name;
  }
}

// The window icon is packed the same way, keeping its alpha: at every size a title bar or a task
// switcher asks for, it must give the pixmap the committed PNG gives (a packer that premultiplied
// the alpha, dropped it, or swapped red and blue would show here, on the icon's soft edge).
TEST(PackedIconTest, TheWindowIconIsTheCommittedPictures) {
  TestApp();
  const QIcon icon = GameIcon();
  ASSERT_EQ(icon.availableSizes().size(), 5);
  for (const int size : {16, 24, 32, 48, 64}) {
    const QString png = QStringLiteral(VOLKARIN_SOURCE_DIR "/assets/icons/volkarin-%1.png").arg(size);
    const QImage committed = QPixmap::fromImage(QImage(png)).toImage();
    ASSERT_FALSE(committed.isNull()) << size;
    ASSERT_TRUE(committed.hasAlphaChannel()) << size;
    const QImage packed = icon.pixmap(QSize(size, size)).toImage();
    EXPECT_EQ(packed.size(), QSize(size, size)) << size;
    EXPECT_TRUE(packed.convertToFormat(QImage::Format_ARGB32) == committed.convertToFormat(QImage::Format_ARGB32))
        << size;
  }
}

}  // namespace
