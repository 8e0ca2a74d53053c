#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Opens (creating it when missing) a lock file that every user who shares the files can lock:
// it is made readable by all, and a lock file of another user that we may not write is opened
// read-only, which is enough for flock. A link in its place is never followed. -1 when the
// file cannot be had.
int OpenSharedLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // A strict umask would leave it unreadable to the other users of a shared folder.
      ::fchmod(fd, 0644);
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENOENT) return -1;
    // Removed between the two opens: try again.
  }
  return -1;
}

// The fallback lock lies in a folder of the player's own: only a plain file of theirs is
// used there. Anything else (another user's file, a link, a FIFO) is left alone, and the game
// then runs as it does with no lock at all: it never waits on, or is stopped by, a file
// someone else put in its way.
int OpenPrivateLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// True for a folder (not a link to one) of this user that nobody else may write into.
bool OwnedPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string InstanceLock::RuntimeFolder() {
  // $XDG_RUNTIME_DIR, when it is the player's own private folder, as the session sets it up.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (OwnedPrivateFolder(runtime)) return runtime;
  }
  // Else a folder of mode 0700 made for it in the temporary folder, whose owner is checked: in a
  // folder every user may write, someone else may have made it first.
  std::string temp = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && tmpdir[0] == '/') temp = tmpdir;
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  const std::string folder = (temp == "/" ? std::string() : temp) + "/volkarin-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  if (OwnedPrivateFolder(folder)) return folder;
  return {};
}

std::string InstanceLock::RuntimePathFor(const std::string& name) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  return folder + "/" + name + ".lock";
}

InstanceLock::InstanceLock(const std::string& name, const std::string& folder, LockCall lock_call) {
  if (!lock_call) lock_call = ::flock;
  std::string beside = folder.empty() ? std::string(".") : folder;
  if (beside.back() != '/') beside += '/';
  beside.append(name).append(".lock");
  int fd = OpenSharedLockFile(beside);
  if (fd < 0 && errno == ENOENT) {
    // The folder of the files does not exist yet: the game makes it for its first write anyway.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(beside).parent_path(), ignored);
    fd = OpenSharedLockFile(beside);
  }
  // Only a lock held elsewhere means another copy. Any other error is the file system's, and
  // taking it for a copy would make every start end silently.
  enum class Answer { kHeld, kHeldElsewhere, kCannotLock };
  const auto take = [&](const std::string& path, int lock_fd) {
    if (lock_fd < 0) return Answer::kCannotLock;
    path_ = path;
    if (lock_call(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = lock_fd;
      held_ = true;
      return Answer::kHeld;
    }
    const bool elsewhere = errno == EWOULDBLOCK || errno == EAGAIN;
    ::close(lock_fd);
    return elsewhere ? Answer::kHeldElsewhere : Answer::kCannotLock;
  };
  Answer answer = take(beside, fd);
  if (answer == Answer::kCannotLock) {
    // A folder that cannot hold a lock file (read-only, or not a folder), or a file system that
    // cannot lock (a network home without its lock service): the runtime folder guards this
    // user's copies at least.
    const std::string runtime = RuntimePathFor(name);
    if (!runtime.empty()) answer = take(runtime, OpenPrivateLockFile(runtime));
  }
  if (answer != Answer::kCannotLock) return;
  // No lock to be had anywhere: better to let the player in than to refuse forever.
  path_.clear();
  held_ = true;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}
