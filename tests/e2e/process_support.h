// Child processes for the process tests: started with a private environment, never outliving
// the test that started them, their output kept for the failure message.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/game_fixture.h"

namespace e2e {

/// The name the game locks so that only one copy runs.
inline constexpr const char* kLockName = "SibgleInstanceVolkarin";

/// The longest any wait in these tests may take before the test gives up on it. It is generous
/// (a sanitizer build on a busy machine starts slowly) and never decides a pass on its own.
inline constexpr std::chrono::milliseconds kPatience{60'000};

/// A wait status in words: "exited with 0", "killed by signal 9".
std::string DescribeStatus(int status);
/// True when the status is a normal exit with `code`.
bool ExitedWith(int status, int code);

/// Checks `done` every few milliseconds until it is true or `limit` has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

/// A started program. Its destructor kills it with SIGKILL (its whole process group) and reaps
/// it, so a failing assertion never leaves a process behind; the child is also killed should
/// the test process itself die.
class Child {
 public:
  /// Starts `args[0]` with `args`, the environment of this process with `env` ("NAME=value")
  /// put over it, in `cwd`, stdout and stderr appended to `log`, stdin from /dev/null.
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
        const std::string& log);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  /// False once the process has ended (it is then reaped and its status kept).
  bool Running();
  /// The wait status once ended; nullopt while it runs.
  std::optional<int> Status() const { return status_; }
  /// Waits up to `limit` for the end; the wait status, or nullopt when it still runs.
  std::optional<int> Wait(std::chrono::milliseconds limit = kPatience);
  /// Sends a signal to the process alone.
  void Signal(int signal);
  /// SIGKILL, then reaps it; the wait status.
  int Kill();
  /// What the process wrote so far.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string log_;
};

/// A private copy of the game folder: the executable and every file shipped beside it, our own
/// small question files with matching sums (so no warning box holds up the start), no saved
/// state, and a private runtime folder for the single-instance lock, so a game the developer
/// is playing meanwhile is never in the way. The copy of the executable is what runs.
class GameFolder {
 public:
  GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const TempDir& dir() const { return dir_; }
  std::string Exe() const { return dir_.File("volkarin"); }
  const std::string& RuntimeDir() const { return runtime_.path(); }

  /// Starts the copied game headless (offscreen platform, dummy audio); output to `<name>.log`
  /// in a folder of its own.
  std::unique_ptr<Child> Launch(const std::string& name) const;
  /// The environment a child started for this folder gets on top of ours.
  std::vector<std::string> ChildEnvironment() const;

  /// Whether the game's lock could be taken right now. A probe that succeeds holds the lock
  /// only for the moment of the call.
  bool LockIsFree() const;

  /// A game in this folder is past its lock and its signal handlers: the records file it
  /// writes when none is there has appeared. Remove the file before starting the game.
  bool StartedUp() const { return dir_.Exists("volkarin.dat"); }

  /// Every process log written for this folder, for failure messages.
  std::string Logs() const;

 private:
  TempDir dir_;
  TempDir runtime_;
  TempDir home_;
  TempDir logs_;
};

/// Sets an environment variable for as long as it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace e2e
