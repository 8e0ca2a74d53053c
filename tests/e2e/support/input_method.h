// A real Japanese input method for the game under X: fcitx5 with anthy or mozc, on a session
// bus of its own, switched on for every input field from the start. Programs that should use
// it get Env() on top of their environment.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/support/process_support.h"

namespace e2e {

class InputMethod {
 public:
  /// `engine`: "anthy" or "mozc". mozc's server refuses to run as root, so when we are root the
  /// bus and fcitx5 (and the mozc server it starts) run as nobody.
  InputMethod(const XServer& x, const std::string& engine);
  ~InputMethod();
  InputMethod(const InputMethod&) = delete;
  InputMethod& operator=(const InputMethod&) = delete;

  /// Empty when fcitx5 is up on its bus; otherwise what went wrong.
  const std::string& Problem() const { return problem_; }
  /// What a Qt program needs to reach it.
  std::vector<std::string> Env() const;
  /// fcitx5-remote's state: "2" while a focused field has the method switched on, "1" while it
  /// is off, "0" with no field focused.
  std::string State() const;
  /// Everything fcitx5 and the bus wrote, for failure messages.
  std::string Logs() const;

 private:
  std::string Run(const std::string& command) const;

  const XServer& x_;
  TempDir run_;
  std::string as_;  // the prefix that runs a command as the bus's user
  std::string bus_;
  std::string problem_;
  std::unique_ptr<Child> dbus_;
  std::unique_ptr<Child> fcitx_;
};

}  // namespace e2e
