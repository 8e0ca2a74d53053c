// A game killed while it rewrites its saved state (a crash, a power cut, kill -9) leaves each
// file with the old content or the new one, never a mix: a torn records file would lose the
// high scores, a torn continuation file would resume a game that never was. And a power cut
// after the write does not bring the old file back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/records.h"
#include "tests/e2e/store_writer/two_states.h"
#include "tests/e2e/support/process_support.h"

namespace e2e {
namespace {

#ifdef VOLKARIN_STORE_WRITER

std::string Text(const store::Bytes44& bytes) { return {bytes.begin(), bytes.end()}; }

std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out + "(" + std::to_string(bytes.size()) + " bytes)";
}

TEST(SavedFiles, AKillInTheMiddleOfWritingLeavesTheOldOrTheNewContentNeverAMix) {
  const std::string records[2] = {Text(store::EncodeRecords(store_writer::kRecords[0])),
                                  Text(store::EncodeRecords(store_writer::kRecords[1]))};
  const std::string continuations[2] = {Text(store::EncodeContinuation(store_writer::kContinuations[0])),
                                        Text(store::EncodeContinuation(store_writer::kContinuations[1]))};
  TempDir dir;
  TempDir logs;
  dir.Write("volkarin.dat", records[0]);
  dir.Write("volkarin2.dat", continuations[0]);

  // Fixed seed: the same spread of kill moments on every run.
  std::mt19937 pick(20021027);
  std::uniform_int_distribution<int> delay_us(0, 15'000);
  for (int kill = 0; kill < 1000; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    dir.Remove(store_writer::kWritingMarker);
    Child writer({VOLKARIN_STORE_WRITER, dir.path()}, {}, logs.path(), logs.File("writer.log"));
    WaitUntil([&] { return dir.Exists(store_writer::kWritingMarker) || !writer.Running(); });
    ASSERT_TRUE(writer.Running()) << "the writer stopped by itself: " << DescribeStatus(*writer.Status()) << "\n"
                                  << writer.Output();
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(pick)));
    const int status = writer.Kill();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeStatus(status);

    const std::string r = dir.Read("volkarin.dat");
    const std::string c = dir.Read("volkarin2.dat");
    EXPECT_TRUE(r == records[0] || r == records[1]) << "records file: " << Hex(r);
    EXPECT_TRUE(c == continuations[0] || c == continuations[1]) << "continuation file: " << Hex(c);
    if (HasFailure()) break;
  }
}

// What a power cut needs beyond a kill: the new bytes are on the disk before the name points at
// them, and the folder, which holds the name, is on the disk after the rename (else the old file
// can come back). The writer's own calls, in the order they happened.
TEST(SavedFiles, EachReplaceFlushesTheFileThenRenamesItThenFlushesTheFolder) {
  TempDir dir;
  TempDir logs;
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  Child writer({VOLKARIN_STORE_WRITER, folder, "1"},
               {"LD_PRELOAD=" VOLKARIN_SYSCALL_SHIM, "VOLKARIN_SHIM_LOG=" + logs.File("calls")}, logs.path(),
               logs.File("writer.log"));
  const auto status = writer.Wait();
  ASSERT_TRUE(status && ExitedWith(*status, 0)) << writer.Output();

  std::vector<std::string> calls;
  std::istringstream lines(logs.Read("calls"));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  // Each file through a temporary file of its own name beside it: <file>.<unique>.tmp.
  ASSERT_EQ(calls.size(), 6u) << logs.Read("calls");
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string path = folder + "/" + (i == 0 ? "volkarin.dat" : "volkarin2.dat");
    const std::string& flush = calls[3 * i];
    ASSERT_EQ(flush.rfind("flush " + path + ".", 0), 0u) << flush;
    ASSERT_GT(flush.size(), 4u);
    EXPECT_EQ(flush.substr(flush.size() - 4), ".tmp") << flush;
    const std::string temp = flush.substr(6);
    EXPECT_EQ(calls[3 * i + 1], "rename " + temp + " " + path);
    EXPECT_EQ(calls[3 * i + 2], "flush " + folder);
  }
}

#else

TEST(SavedFiles, AKillInTheMiddleOfWritingLeavesTheOldOrTheNewContentNeverAMix) {
  FAIL() << "the store writer helper is not built: tests/CMakeLists.txt must add the e2e folder";
}

#endif

}  // namespace
}  // namespace e2e
