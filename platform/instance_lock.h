// Lets only one copy of the game run on one set of files: an exclusive lock on a file beside
// the files it guards, taken in one atomic step. The kernel drops the lock when the process
// ends in any way (kill -9 included), and the descriptor is close-on-exec, so a browser the
// game starts does not inherit it.
#pragma once

#include <string>

class InstanceLock {
 public:
  /// Tries to take the lock `name` in `folder` (with or without a trailing separator), the
  /// folder of the files the lock guards; see Held(). Where that folder cannot hold a lock
  /// file, the lock is taken in the runtime folder instead (RuntimePathFor).
  InstanceLock(const std::string& name, const std::string& folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// True when this process holds the lock (it is the first copy).
  bool Held() const { return held_; }
  /// The lock file this copy locked or was refused at; empty when no lock file could be made
  /// anywhere (the game then runs unguarded rather than not at all).
  const std::string& Path() const { return path_; }

  /// The fallback lock file: in $XDG_RUNTIME_DIR when set, else /tmp/<name>-<uid>.lock.
  static std::string RuntimePathFor(const std::string& name);

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string path_;
};
