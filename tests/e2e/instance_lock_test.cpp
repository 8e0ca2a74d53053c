// The single-instance lock in this process: one holder at a time, where its file lives, and a
// lock that a started program (the browser, say) does not carry away with it.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/e2e/process_support.h"

namespace e2e {
namespace {

TEST(InstanceLock, HasOneHolderAtATimeAndIsFreeAgainWhenItsHolderLetsGo) {
  TempDir runtime;
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  auto first = std::make_unique<InstanceLock>(kLockName);
  ASSERT_TRUE(first->Held());
  {
    const InstanceLock second(kLockName);
    EXPECT_FALSE(second.Held());
  }
  // A refused taker that gave up must not have taken the holder's lock down with it.
  {
    const InstanceLock third(kLockName);
    EXPECT_FALSE(third.Held());
  }
  first.reset();
  const InstanceLock fourth(kLockName);
  EXPECT_TRUE(fourth.Held());
}

TEST(InstanceLock, LivesInTheRuntimeFolderWhenThereIsAUsableOne) {
  TempDir runtime;
  const std::string fallback = "/tmp/" + std::string(kLockName) + "-" + std::to_string(::getuid()) + ".lock";
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(InstanceLock::PathFor(kLockName), runtime.File(std::string(kLockName) + ".lock"));
  }
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(InstanceLock::PathFor(kLockName), fallback);
  }
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime.File("gone"));
    EXPECT_EQ(InstanceLock::PathFor(kLockName), fallback);
  }
}

TEST(InstanceLock, IsNotInheritedByAProgramTheHolderStarts) {
  TempDir runtime;
  TempDir logs;
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  auto ours = std::make_unique<InstanceLock>(kLockName);
  ASSERT_TRUE(ours->Held());

  Child child({"/bin/sleep", "30"}, {}, logs.path(), logs.File("sleep.log"));
  // Until the exec the forked child shares our descriptors; only after it does the test mean
  // anything.
  const auto exec_done = [&] {
    std::error_code ignored;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child.pid()) + "/exe", ignored);
    return exe.filename() == "sleep";
  };
  ASSERT_TRUE(WaitUntil([&] { return exec_done() || !child.Running(); }));
  ASSERT_TRUE(child.Running()) << DescribeStatus(*child.Status()) << "\n" << child.Output();

  ours.reset();
  const InstanceLock next(kLockName);
  EXPECT_TRUE(next.Held()) << "the started program still holds the lock";
  EXPECT_TRUE(child.Running());
}

}  // namespace
}  // namespace e2e
