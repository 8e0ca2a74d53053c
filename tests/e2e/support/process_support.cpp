/*
 * Starts programs as child processes, waits for them with time limits and cleans up after them.
 * Child does the groundwork: it forks, sends the output to a log and keeps the wait status in
 * status_ once the process has been reaped; from then on its pid is no longer used. GameFolder
 * runs the game through Child in a private copy of the built folder, and XServer runs Xvfb, which
 * reports its display through a pipe read by ReadFirstLine. WaitUntil is the polling loop behind
 * the timed waits on children.
 */
#include "tests/e2e/support/process_support.h"

#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/instance_lock.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

#ifndef VOLKARIN_GAME_DIR
#error "VOLKARIN_GAME_DIR must name the folder of the built game"
#endif

namespace e2e {

// Blocks until the command has finished. Its exit status is dropped, so a command that fails
// silently, one that prints nothing and a failed popen all give "".
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    // Longer lines arrive in pieces and are joined again. The pieces are added as C strings, so
    // text after a NUL byte in a piece is lost; output with NULs must be translated first.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Takes a raw status from waitpid, not an exit code: on Linux 256 reads "exited with 1" and 9
// "killed by signal 9".
std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

// Death by a signal gives false whatever `code` is.
bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// `done` is asked before the clock, so it runs at least once even with a limit of zero. It isn't
// interrupted, so a slow one can overrun the limit.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// ---- Child ---------------------------------------------------------------------------------

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
             const std::string& log, int fd3, int death_signal)
    : log_(log) {
  // Everything the child needs is built before the fork: after it, only plain system calls.
  std::vector<std::string> environment;
  // Inherited entries whose name also occurs in `env` are dropped, not merely followed by the new
  // ones: with two DISPLAY entries a program would usually find the first, old one.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& over : env) replaced = replaced || over.substr(0, over.find('=')) == name;
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers lead into the strings of `environment`, so it must be complete by now: adding to
  // it later could move them.
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // Taken before the fork, so the child can tell whether its parent is still the same.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    // 127 << 8 decodes as exit code 127. With a status set, the other methods treat the child as
    // ended and don't touch the invalid pid.
    status_ = 127 << 8;  // as if exec had failed
    return;
  }
  if (pid_ == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, death_signal);
    // If the parent died before the prctl above took effect, no death signal would come, so the
    // child leaves by itself. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    if (::getppid() != parent) ::_exit(127);
    const int null_in = ::open("/dev/null", O_RDONLY);
    // Appending keeps the output of an earlier child with the same log. The file is opened before
    // chdir, so a relative path counts from the parent's folder.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null_in < 0 || out < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(null_in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (fd3 >= 0) {
      // dup2 gives a copy without close-on-exec, but does nothing when both numbers are equal. A
      // descriptor that is already 3 therefore has its flag cleared by hand, or execve would close
      // it.
      if (fd3 == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(fd3, 3);
      }
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

Child::~Child() {
  // A child not yet reaped is killed and waited for, so neither a running process nor a zombie
  // stays behind.
  if (pid_ > 0 && !status_) Kill();
}

// Asking also reaps: the first call after the exit stores the status. Later calls return early,
// since the kernel may have given the pid to another process.
bool Child::Running() {
  if (status_) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = status;
    return false;
  }
  // 0 means still running; -1, when there is no such child to wait for, counts as not running.
  return r == 0;
}

std::optional<int> Child::Wait(std::chrono::milliseconds limit) {
  WaitUntil([this] { return !Running(); }, limit);
  // Empty when the limit passed first; the child is then left running.
  return status_;
}

void Child::Signal(int signal) {
  if (!status_) ::kill(pid_, signal);
}

// The signal goes to the child's process group, to catch what it started, and to the child alone,
// in case it hasn't reached setpgid yet and the group doesn't exist.
int Child::Kill() {
  if (status_) return *status_;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  // A signal arriving in this process can interrupt the wait, which is then taken up again.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
  return status;
}

// SIGTERM goes to the child alone, which gets `limit` to end by itself; after that Kill takes the
// whole group.
int Child::Stop(std::chrono::milliseconds limit) {
  if (status_) return *status_;
  ::kill(pid_, SIGTERM);
  if (Wait(limit)) return *status_;
  return Kill();
}

std::string Child::Output() const {
  std::ifstream in(log_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- GameFolder ----------------------------------------------------------------------------

GameFolder::GameFolder() {
  namespace fs = std::filesystem;
  const std::string kLockFile = std::string(kLockName).append(".lock");
  // What a developer's play in the build folder left there is not part of the game.
  const auto left_by_play = [&](const std::string& name) {
    // The size test keeps the subtraction from wrapping round for names shorter than the ending.
    return name == "volkarin.dat" || name == "volkarin2.dat" || name == "oubo.html" || name == kLockFile ||
           (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0);
  };
  for (const auto& entry : fs::directory_iterator(VOLKARIN_GAME_DIR)) {
    const std::string name = entry.path().filename().string();
    // Subfolders are skipped: the copy holds just the regular files at the top level.
    if (!entry.is_regular_file() || left_by_play(name)) continue;
    fs::copy_file(entry.path(), dir_.File(name), fs::copy_options::overwrite_existing);
  }
  // This has to follow the copy, which overwrites files of the same name.
  WriteQuestionFiles(dir_.path(), {LineOf("ねこ"), LineOf("いぬ")}, {LineOf("さかな"), LineOf("とけい")});
  // The runtime folder is private to its owner, as a real one is.
  fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
}

std::vector<std::string> GameFolder::ChildEnvironment() const {
  // A home of its own too: whatever goes wrong, the game never writes into the real one.
  return {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime_.path(),
          "HOME=" + home_.path(), "XDG_DATA_HOME=" + home_.File("data")};
}

std::unique_ptr<Child> GameFolder::Launch(const std::string& name, const std::vector<std::string>& env) const {
  std::vector<std::string> all = env;
  const auto named = [&](const std::string& entry) {
    // The '=' stays in the name, so that HOME= doesn't match an entry such as HOMEPAGE=.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const auto& e : env) {
      if (e.rfind(name, 0) == 0) return true;
    }
    return false;
  };
  for (const auto& e : ChildEnvironment()) {
    // An entry from the caller keeps the folder's own default of that name out.
    if (!named(e)) all.push_back(e);
  }
  // The working folder is an empty one of its own: the game must find its files by the path
  // of its executable.
  return std::make_unique<Child>(std::vector<std::string>{Exe()}, all, logs_.path(), logs_.File(name + ".log"));
}

bool GameFolder::LockIsFree() const {
  // Set before the probe is built, so that it looks in the game's runtime folder. Locals are
  // destroyed in reverse, so the old value returns after the probe is gone.
  const ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_.path());
  const InstanceLock probe(kLockName, dir_.path());
  return probe.Held();
}

std::string GameFolder::Logs() const {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(logs_.path())) {
    all += "---- " + entry.path().filename().string() + "\n" + logs_.Read(entry.path().filename().string());
  }
  return all;
}

// ---- XServer -------------------------------------------------------------------------------

std::string ReadFirstLine(int fd, std::chrono::milliseconds limit) {
  // May return more than one line, as bytes read along with the newline are kept; callers cut at
  // the first newline. A result without one means that time ran out, the writer closed its end or
  // an error occurred.
  std::string said;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (said.find('\n') == std::string::npos) {
    // The limit covers the whole line, so the time left is worked out afresh for each poll, also
    // after an interruption.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the writer ended without a whole line
    said.append(buffer, static_cast<std::size_t>(n));
  }
  return said;
}

XServer::XServer(const std::string& screen) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    problem_ = std::string("no pipe: ") + std::strerror(errno);
    return;
  }
  // -displayfd: the server takes the first free display itself (atomically, with its own lock
  // file) and writes its number to descriptor 3 once it accepts connections.
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                               // No reset when the last client leaves: a client connecting
                               // during one is refused.
                               "-noreset"},
      std::vector<std::string>{}, logs_.path(), logs_.File("xvfb.log"), pipe_fds[1],
      // A test killed by its timeout must not kill the server outright: it would leave its
      // socket and lock behind for the next run.
      SIGTERM);
  ::close(pipe_fds[1]);
  // The write end was closed above, so an Xvfb that exits at once ends this read early.
  const std::string said = ReadFirstLine(pipe_fds[0]);
  ::close(pipe_fds[0]);
  const auto newline = said.find('\n');
  // A newline at position 0 would be a line without a number. "7\n" becomes ":7".
  if (newline != std::string::npos && newline > 0 && server_->Running()) {
    display_ = said.substr(0, newline);
    display_.insert(display_.begin(), ':');
    return;
  }
  // Stopped first, so that the message below has a final status and the complete output.
  server_->Stop();
  problem_ =
      "Xvfb did not say its display (" + DescribeStatus(server_->Status().value_or(0)) + ")\n" + server_->Output();
  // With the pointer empty, a later Stop reports no status.
  server_.reset();
}

XServer::~XServer() { Stop(); }

std::optional<int> XServer::Stop() {
  if (server_ == nullptr) return std::nullopt;
  // Calling it twice does no harm: Child returns the stored status the second time, as when the
  // destructor follows an explicit Stop.
  return server_->Stop();
}

// ---- ScopedEnv -----------------------------------------------------------------------------

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // old_ stays empty if the variable wasn't set. One set to an empty value is remembered, so the
  // destructor restores it instead of removing it.
  if (const char* old = std::getenv(name)) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace e2e
