// Lets only one copy of the game run on one set of files: an exclusive lock on a file beside
// the files it guards, taken in one atomic step. The kernel drops the lock when the process
// ends in any way (kill -9 included), and the descriptor is close-on-exec, so a browser the
// game starts does not inherit it.
#pragma once

#include <functional>
#include <string>

class InstanceLock {
 public:
  /// The call that takes the lock, shaped like flock(2): 0, or -1 with errno set.
  using LockCall = std::function<int(int fd, int operation)>;

  /// Tries to take the lock `name` in `folder` (with or without a trailing separator), the
  /// folder of the files the lock guards; see Held(). Where that folder cannot hold a lock
  /// file, or its file system cannot lock (no lock service), the lock is taken in the runtime
  /// folder instead (RuntimePathFor); where that is not the player's own, or another user's
  /// file stands at the lock's place there, no lock is taken and the game runs. `lock_call` is flock unless a test puts in another.
  InstanceLock(const std::string& name, const std::string& folder, LockCall lock_call = {});
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// True when this copy may run: it holds the lock, or no lock could be had anywhere. False
  /// only when another copy holds it; an error of the file system is never taken for that.
  bool Held() const { return held_; }
  /// The lock file this copy locked or was refused at; empty when no lock could be had
  /// anywhere (the game then runs unguarded rather than not at all).
  const std::string& Path() const { return path_; }

  /// The folder of the fallback lock, one of the player's own that nobody else may write into:
  /// $XDG_RUNTIME_DIR when it is such a folder, else <temp>/volkarin-<uid> (made with mode 0700
  /// when missing; <temp> is $TMPDIR when absolute, else /tmp) when it is one. Empty when
  /// neither is: a folder made first by someone else, or a link, is never used.
  static std::string RuntimeFolder();
  /// The fallback lock file, <RuntimeFolder()>/<name>.lock; empty when there is no such folder.
  /// Only a plain file of the player's is used there, opened without following a link.
  static std::string RuntimePathFor(const std::string& name);

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string path_;
};
