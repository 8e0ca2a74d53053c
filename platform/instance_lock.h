// Lets only one copy of the game run: an exclusive lock on a file, taken in one atomic step.
// The kernel drops the lock when the process ends in any way (kill -9 included), and the
// descriptor is close-on-exec, so a browser the game starts does not inherit it.
#pragma once

#include <string>

class InstanceLock {
 public:
  /// Tries to take the lock named `name`; see Held().
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// True when this process holds the lock (it is the first copy).
  bool Held() const { return held_; }

  /// The lock file's path: in $XDG_RUNTIME_DIR when set, else /tmp/<name>-<uid>.lock.
  static std::string PathFor(const std::string& name);

 private:
  int fd_ = -1;
  bool held_ = false;
};
