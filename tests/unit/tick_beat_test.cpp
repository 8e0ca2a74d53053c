// The timer's beat on a clock of our own: the host sleeps through the quiet ticks, they are
// counted all the same, and whatever happens between two ticks the count stays on the 100 ms
// grid the figure swings to.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/tick_beat.h"
#include "tests/support/ticking_game.h"

namespace {

using std::chrono::milliseconds;

class TickBeatTest : public ::testing::Test {
 protected:
  const TickBeat::Clock::time_point t0{};
  TickBeat beat;
  TickingGame game;

  TickBeat::Clock::time_point At(int ms) const { return t0 + milliseconds(ms); }
  // The host's part when the timer fires at `ms`: count the quiet ticks, run the tick, arm.
  milliseconds FireAt(int ms) {
    beat.Fire(At(ms));
    game.Run();
    return beat.Arm(At(ms));
  }
};

TEST_F(TickBeatTest, WithoutTheGamesWordEveryTickRunsOnTheGrid) {
  beat.Start(t0);
  EXPECT_EQ(beat.Arm(t0), milliseconds(100));
  EXPECT_EQ(beat.Arm(At(30)), milliseconds(70)) << "an event between two ticks keeps the grid";
  EXPECT_EQ(FireAt(100), milliseconds(100));
  EXPECT_EQ(FireAt(201), milliseconds(99)) << "a tick a little late keeps the grid";
  EXPECT_EQ(FireAt(450), milliseconds(100)) << "a tick that fell behind starts the grid anew";
  EXPECT_EQ(game.ran, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(TickBeatTest, QuietTicksAreSleptThroughAndCounted) {
  beat.Start(t0);
  beat.SetQuiet(game.Quiet());
  EXPECT_EQ(beat.Arm(t0), milliseconds(800)) << "seven quiet ticks, then the eighth";
  EXPECT_EQ(FireAt(800), milliseconds(800));
  EXPECT_EQ(game.ran, (std::vector<std::int32_t>{8}));
  // An event 250 ms on changes the pace: the two quiet ticks passed count at the old pace, and
  // the next multiple of the new one is due on the same grid.
  EXPECT_EQ(beat.Arm(At(1050)), milliseconds(550)) << "nothing changed yet";
  EXPECT_EQ(game.count, 10);
  game.pace = 3;
  EXPECT_EQ(beat.Arm(At(1060)), milliseconds(140));
  EXPECT_EQ(game.count, 10) << "counted once";
  EXPECT_EQ(FireAt(1200), milliseconds(300));
  EXPECT_EQ(game.ran, (std::vector<std::int32_t>{8, 12}));
  // A command that held the loop for two seconds: the quiet ticks up to the one that changes
  // something are counted, never past it, and that one runs at once.
  game.pace = 8;
  EXPECT_EQ(beat.Arm(At(1210)), milliseconds(390));
  EXPECT_EQ(beat.Arm(At(3210)), milliseconds(0));
  EXPECT_EQ(game.count, 15);
  EXPECT_EQ(FireAt(3215), milliseconds(800));
  EXPECT_EQ(game.ran, (std::vector<std::int32_t>{8, 12, 16}));
}

TEST_F(TickBeatTest, AGameThatMustTickAtOnceIsNotSleptThrough) {
  beat.Start(t0);
  beat.SetQuiet({[] { return 0; }, [&](int ticks) { game.count += ticks; }});
  EXPECT_EQ(beat.Arm(t0), milliseconds(100));
  beat.SetQuiet({[] { return -5; }, [&](int ticks) { game.count += ticks; }});
  EXPECT_EQ(beat.Arm(t0), milliseconds(100)) << "a negative answer counts as none";
  EXPECT_EQ(game.count, 0);
  beat.Stop();
  EXPECT_FALSE(beat.On());
}

}  // namespace
