/*
 * Runs a test body in a forked process, so that a crash or a hang ends the child and not the whole
 * test program. The child's output goes to a temporary file, which the parent reads once the child
 * is gone and returns with the exit code, signal or time-out. Describe turns that outcome into
 * text.
 */
#include "child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "wav_test_io.h"

namespace sound_test {

ChildOutcome RunInChild(const std::function<int()>& body, std::chrono::milliseconds limit) {
  ChildOutcome outcome;
  std::string capture = (std::filesystem::temp_directory_path() / "sound-child-XXXXXX").string();
  // mkstemp writes the real name over the X's in `capture`.
  const int capture_fd = mkstemp(capture.data());
  if (capture_fd < 0) {
    outcome.output = "cannot create the capture file";
    return outcome;
  }
  // Anything still buffered would otherwise be written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(capture_fd, STDOUT_FILENO);
    dup2(capture_fd, STDERR_FILENO);
    int code = 100;
    // An exception let through would carry the child on into the caller's code.
    try {
      code = body();
    } catch (...) {
      code = 101;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);  // skip the test framework's exit handlers: they belong to the parent
  }
  close(capture_fd);
  if (pid < 0) {
    std::filesystem::remove(capture);
    outcome.output = "fork failed";
    return outcome;
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!outcome.timed_out) {
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  }
  outcome.output = ReadFile(capture);
  std::filesystem::remove(capture);
  return outcome;
}

std::string Describe(const ChildOutcome& outcome) {
  std::string text;
  // Asked first, because RunInChild leaves signal and exit code unset after a time-out.
  if (outcome.timed_out) {
    text = "timed out";
  } else if (outcome.signal != 0) {
    text = "killed by signal " + std::to_string(outcome.signal);
  } else {
    text = "exited with " + std::to_string(outcome.exit_code);
  }
  if (!outcome.output.empty()) text += "; output:\n" + outcome.output;
  return text;
}

}  // namespace sound_test
