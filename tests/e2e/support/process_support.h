// Child processes for the process tests: started with a private environment, never outliving
// the test that started them, their output kept for the failure message.
#pragma once

#include <signal.h>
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
/// Runs a shell command and returns what it printed, without its last line end (empty when it
/// failed).
std::string Capture(const std::string& command);
/// True when the status is a normal exit with `code`.
bool ExitedWith(int status, int code);

/// What a child writes to the pipe `fd` until its first line end (or the end, or `limit`):
/// servers that pick an address or display of their own say it that way.
std::string ReadFirstLine(int fd, std::chrono::milliseconds limit = kPatience);

/// Checks `done` every few milliseconds until it is true or `limit` has passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

/// A started program. Its destructor kills it with SIGKILL (its whole process group) and reaps
/// it, so a failing assertion never leaves a process behind; the child is also killed should
/// the test process itself die.
class Child {
 public:
  /// Starts `args[0]` with `args`, the environment of this process with `env` ("NAME=value")
  /// put over it, in `cwd`, stdout and stderr appended to `log`, stdin from /dev/null. A
  /// descriptor `fd3` of ours, when given, is the child's descriptor 3. Should the test process
  /// die, the child gets `death_signal`: SIGKILL, or SIGTERM for a server that must clean up.
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
        const std::string& log, int fd3 = -1, int death_signal = SIGKILL);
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
  /// SIGTERM, then waits for the end (SIGKILL only when it has not ended within `limit`); the
  /// wait status. A program that cleans up after itself (a server removing its lock) gets to.
  int Stop(std::chrono::milliseconds limit = kPatience);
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
  /// in a folder of its own. `env` goes over ChildEnvironment().
  std::unique_ptr<Child> Launch(const std::string& name, const std::vector<std::string>& env = {}) const;
  /// The environment a child started for this folder gets on top of ours.
  std::vector<std::string> ChildEnvironment() const;

  /// Whether the game's lock (beside its files) could be taken right now. A probe that
  /// succeeds holds the lock only for the moment of the call.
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

/// An X server of our own (Xvfb): it picks a free display itself and says which once it is ready,
/// so two test runs at once never meet; it is stopped with SIGTERM and waited for, so it
/// removes its lock and socket and leaves every display free for the next run.
class XServer {
 public:
  /// `screen` is Xvfb's screen 0, "<width>x<height>x<depth>".
  explicit XServer(const std::string& screen = "800x600x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  /// True when the server is running and has said its display.
  bool Up() const { return server_ != nullptr && !display_.empty(); }
  /// ":<n>"; empty when the server did not come up.
  const std::string& Display() const { return display_; }
  /// The server's process id (0 when it did not come up).
  pid_t Pid() const { return server_ != nullptr ? server_->pid() : 0; }
  /// Why it is not up, with what the server wrote.
  std::string Problem() const { return problem_; }
  /// Stops the server (SIGTERM, then waits for it); its wait status. Done by the destructor too.
  std::optional<int> Stop();

 private:
  TempDir logs_;
  std::string display_;
  std::string problem_;
  std::unique_ptr<Child> server_;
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
