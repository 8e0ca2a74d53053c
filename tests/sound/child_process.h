// Runs a piece of a test in a forked child. SDL reads its audio driver from the environment once,
// at start-up of the audio subsystem, so every player test gets a fresh process with its own
// settings; a crash in the player then fails that one test instead of the whole run.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace sound_test {

struct ChildOutcome {
  bool timed_out = false;
  int signal = 0;      // the signal that ended the child, 0 when it exited
  int exit_code = -1;  // valid when signal is 0 and it did not time out
  std::string output;  // everything the child wrote to stdout and stderr

  bool ExitedWith(int code) const { return !timed_out && signal == 0 && exit_code == code; }
};

/// Forks, runs `body` in the child with stdout and stderr going to a capture file, and ends the
/// child with body's return value. The child is killed after `limit`.
ChildOutcome RunInChild(const std::function<int()>& body,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

/// Readable summary of how a child ended, for failure messages.
std::string Describe(const ChildOutcome& outcome);

}  // namespace sound_test
