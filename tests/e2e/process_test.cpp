// The real executable as the player starts it: one copy at a time, the lock after a crash, a
// home that cannot lock, and the shutdown by signal that keeps the game for the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/support/process_support.h"

namespace e2e {
namespace {

const std::string kNoReserved(28, '\0');

// Starts a copy and waits until it is past its lock and its start-up writes (or has ended).
::testing::AssertionResult StartsUp(const GameFolder& game, Child& child) {
  WaitUntil([&] { return game.StartedUp() || !child.Running(); });
  if (!child.Running()) {
    return ::testing::AssertionFailure() << "the game ended at start-up: " << DescribeStatus(*child.Status()) << "\n"
                                         << game.Logs();
  }
  if (!game.StartedUp()) return ::testing::AssertionFailure() << "the game never got started\n" << game.Logs();
  return ::testing::AssertionSuccess();
}

TEST(SingleInstance, ASecondCopyEndsAtOnceAndQuietlyWhileTheFirstPlaysOn) {
  GameFolder game;
  const auto first = game.Launch("first");
  ASSERT_TRUE(StartsUp(game, *first));

  const auto second = game.Launch("second");
  const auto status = second->Wait();
  ASSERT_TRUE(status) << "the second copy kept running beside the first\n" << game.Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status) << "\n" << game.Logs();
  EXPECT_EQ(second->Output(), "") << "the second copy should show and say nothing";
  EXPECT_TRUE(first->Running()) << "the first copy ended: " << DescribeStatus(*first->Status()) << "\n" << game.Logs();
  EXPECT_FALSE(game.LockIsFree()) << "the first copy no longer holds the lock";
}

TEST(SingleInstance, OfTwoCopiesStartedTogetherExactlyOneRuns) {
  GameFolder game;
  for (int round = 0; round < 3; ++round) {
    const std::string n = std::to_string(round);
    SCOPED_TRACE("round " + n);
    game.dir().Remove("volkarin.dat");
    const auto a = game.Launch("a" + n);
    const auto b = game.Launch("b" + n);
    ASSERT_TRUE(WaitUntil([&] { return !a->Running() || !b->Running(); })) << "neither copy ended\n" << game.Logs();
    const bool a_ended = !a->Running();
    Child& ended = a_ended ? *a : *b;
    Child& runs = a_ended ? *b : *a;
    EXPECT_TRUE(ExitedWith(*ended.Status(), 0)) << DescribeStatus(*ended.Status()) << "\n" << game.Logs();
    ASSERT_TRUE(runs.Running()) << "both copies ended\n" << game.Logs();
    ASSERT_TRUE(StartsUp(game, runs));
    EXPECT_FALSE(game.LockIsFree());
    runs.Kill();
  }
}

// Copies that share the files but not a runtime folder (two sessions, two users, two machines on
// one home folder) must still exclude each other: the last writer would win otherwise.
TEST(SingleInstance, TwentyCopiesStartedAtOnceOnOneSetOfFilesLeaveExactlyOneRunning) {
  GameFolder game;
  std::vector<std::unique_ptr<TempDir>> runtimes;
  std::vector<std::unique_ptr<Child>> copies;
  for (int i = 0; i < 20; ++i) {
    runtimes.push_back(std::make_unique<TempDir>());
    copies.push_back(game.Launch("copy" + std::to_string(i), {"XDG_RUNTIME_DIR=" + runtimes.back()->path()}));
  }
  ASSERT_TRUE(WaitUntil([&] {
    int running = 0;
    for (auto& c : copies) running += c->Running() ? 1 : 0;
    return running <= 1;
  })) << "more than one copy kept running\n"
      << game.Logs();
  int running = 0;
  for (int i = 0; i < 20; ++i) {
    if (copies[i]->Running()) {
      ++running;
      EXPECT_TRUE(StartsUp(game, *copies[i]));
    } else {
      EXPECT_TRUE(ExitedWith(*copies[i]->Status(), 0)) << "copy " << i << " " << DescribeStatus(*copies[i]->Status());
      EXPECT_EQ(copies[i]->Output(), "") << "copy " << i << " should show and say nothing";
    }
  }
  EXPECT_EQ(running, 1) << game.Logs();
  EXPECT_FALSE(game.LockIsFree());
}

TEST(SingleInstance, TheLockIsFreeTheMomentItsHolderIsKilled) {
  GameFolder game;
  const auto holder = game.Launch("holder");
  ASSERT_TRUE(StartsUp(game, *holder));
  ASSERT_FALSE(game.LockIsFree());

  const int status = holder->Kill();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeStatus(status);
  // No stale lock to wait for or clean up: free as soon as the holder is gone.
  EXPECT_TRUE(game.LockIsFree());

  // And the player can start the game again straight away.
  game.dir().Remove("volkarin.dat");
  const auto again = game.Launch("again");
  ASSERT_TRUE(StartsUp(game, *again));
  EXPECT_FALSE(game.LockIsFree());
}

// A home on a file system with no lock service answers every flock with ENOLCK: the game must
// start there all the same, not take the error for a copy that runs.
TEST(SingleInstance, AHomeThatCannotLockStillPlays) {
  GameFolder game;
  const auto child = game.Launch(
      "nolock", {"LD_PRELOAD=" VOLKARIN_SYSCALL_SHIM, "VOLKARIN_SHIM_FLOCK_ERRNO=" + std::to_string(ENOLCK)});
  ASSERT_TRUE(StartsUp(game, *child));
}

TEST(Shutdown, SigtermClosesAnIdleGameWithExitCodeZeroAndWritesTheContinuationFile) {
  GameFolder game;
  const auto child = game.Launch("game");
  // The continuation file is the last thing the start-up writes before the window opens.
  WaitUntil([&] { return game.dir().Exists("volkarin2.dat") || !child->Running(); });
  ASSERT_TRUE(child->Running()) << DescribeStatus(*child->Status()) << "\n" << game.Logs();
  ASSERT_EQ(game.dir().Read("volkarin2.dat"), Words({0, 0, 1, 0}) + kNoReserved) << "as the start-up writes it";

  child->Signal(SIGTERM);
  const auto status = child->Wait();
  ASSERT_TRUE(status) << "the game did not end on SIGTERM\n" << game.Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status) << "\n" << game.Logs();
  // Written again on the way out: the difficulty in force, no word reached, nothing to resume.
  EXPECT_EQ(game.dir().Read("volkarin2.dat"), Words({0, 1, 0, 0}) + kNoReserved);
  EXPECT_EQ(game.dir().Read("volkarin.dat").size(), 44u);
}

TEST(Shutdown, SigtermWhileAKeptGameResumesEndsTheGameAndKeepsItForTheNextStart) {
  GameFolder game;
  // Reserved bytes that the game never writes show whether the file was written anew.
  game.dir().Write("volkarin2.dat", Words({450, 1, 4, 7}) + std::string(28, '\xAB'));
  const auto child = game.Launch("game");
  ASSERT_TRUE(StartsUp(game, *child));
  // The resume of the kept game (its cue, its pause, the deal) runs before the window opens.
  child->Signal(SIGTERM);
  const auto status = child->Wait();
  ASSERT_TRUE(status) << "the game did not end on a SIGTERM that came while it was resuming\n" << game.Logs();
  EXPECT_TRUE(ExitedWith(*status, 0)) << DescribeStatus(*status) << "\n" << game.Logs();
  // Written anew: the game's four fields, then the word the resume dealt, kept as it stands.
  const std::string kept = game.dir().Read("volkarin2.dat");
  EXPECT_EQ(kept.substr(0, 16), Words({450, 1, 4, 7}));
  EXPECT_EQ(kept.substr(16, 4), "VKW1");
  EXPECT_EQ(kept.size(), 44u);
}

}  // namespace
}  // namespace e2e
