// The single-instance lock in this process: one holder at a time, its file beside the files it
// guards whatever runtime folder a copy has, another user's lock file honoured, the runtime
// folder only where the files' folder cannot hold or take a lock, an error of the file system
// never taken for another copy, and a lock that a started program (the browser, say) does not
// carry away with it.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/e2e/support/process_support.h"

namespace e2e {
namespace {

const std::string kLockFile = std::string(kLockName) + ".lock";

// flock as on a home without its lock service: the lock file at `lock_path` cannot be locked,
// any other can.
InstanceLock::LockCall FilesFolderCannotLock(const std::string& lock_path) {
  return [lock_path](int fd, int operation) {
    struct stat by_fd {};
    struct stat by_name {};
    if (::fstat(fd, &by_fd) == 0 && ::stat(lock_path.c_str(), &by_name) == 0 && by_fd.st_ino == by_name.st_ino) {
      errno = ENOLCK;
      return -1;
    }
    return ::flock(fd, operation);
  };
}

TEST(InstanceLock, HasOneHolderAtATimeAndIsFreeAgainWhenItsHolderLetsGo) {
  TempDir files;
  auto first = std::make_unique<InstanceLock>(kLockName, files.path());
  ASSERT_TRUE(first->Held());
  {
    const InstanceLock second(kLockName, files.path() + "/");
    EXPECT_FALSE(second.Held());
  }
  // A refused taker that gave up must not have taken the holder's lock down with it.
  {
    const InstanceLock third(kLockName, files.path());
    EXPECT_FALSE(third.Held());
  }
  first.reset();
  const InstanceLock fourth(kLockName, files.path());
  EXPECT_TRUE(fourth.Held());
}

TEST(InstanceLock, LiesBesideTheFilesSoCopiesWithDifferentRuntimeFoldersMeetThere) {
  TempDir files;
  TempDir runtime_a;
  TempDir runtime_b;
  std::unique_ptr<InstanceLock> a;
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime_a.path());
    a = std::make_unique<InstanceLock>(kLockName, files.path());
  }
  ASSERT_TRUE(a->Held());
  EXPECT_EQ(a->Path(), files.File(kLockFile));
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime_b.path());
    const InstanceLock b(kLockName, files.path());
    EXPECT_FALSE(b.Held()) << "a second session's copy ran on the same files";
  }
  // Another set of files is another game: its copy runs.
  TempDir other_files;
  const InstanceLock c(kLockName, other_files.path());
  EXPECT_TRUE(c.Held());
}

TEST(InstanceLock, IsCreatedReadableByEveryUserWhateverTheUmask) {
  TempDir files;
  const mode_t old = ::umask(077);
  const InstanceLock lock(kLockName, files.path());
  ::umask(old);
  ASSERT_TRUE(lock.Held());
  struct stat st {};
  ASSERT_EQ(::stat(files.File(kLockFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A lock file that this user may not write (another user's, in a shared folder) is locked
// through a read-only descriptor: the copies of both users still exclude each other.
TEST(InstanceLock, HonoursALockFileThatCannotBeOpenedForWriting) {
  TempDir files;
  std::filesystem::permissions(files.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
  files.Write(kLockFile, "");
  ASSERT_EQ(::chmod(files.File(kLockFile).c_str(), 0444), 0);

  // The other user is a child process; as root it becomes "nobody", since root may write any
  // file. It takes the lock, says through the pipe whether it holds it (and its lock file), and
  // keeps it until we close the pipe.
  int to_us[2];
  int to_it[2];
  ASSERT_EQ(::pipe(to_us), 0);
  ASSERT_EQ(::pipe(to_it), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(to_us[0]);
    ::close(to_it[1]);
    char said = 'u';
    if (::geteuid() != 0 || ::setuid(65534) == 0) {
      const InstanceLock lock(kLockName, files.path());
      said = lock.Path() != files.File(kLockFile) ? 'p' : lock.Held() ? 'h' : 'r';
      [[maybe_unused]] auto n = ::write(to_us[1], &said, 1);
      char ignored;
      n = ::read(to_it[0], &ignored, 1);
    } else {
      [[maybe_unused]] auto n = ::write(to_us[1], &said, 1);
    }
    ::_exit(0);
  }
  ::close(to_us[1]);
  ::close(to_it[0]);
  char said = 0;
  ASSERT_EQ(::read(to_us[0], &said, 1), 1);
  ::close(to_us[0]);
  EXPECT_EQ(said, 'h') << "h: held, r: refused, p: another lock file, u: could not become another user";
  {
    const InstanceLock ours(kLockName, files.path());
    EXPECT_FALSE(ours.Held()) << "our copy ran beside the other user's";
  }
  ::close(to_it[1]);
  int status = 0;
  ::waitpid(other, &status, 0);
  const InstanceLock ours(kLockName, files.path());
  EXPECT_TRUE(ours.Held()) << "the other user's copy ended, its lock went with it";
}

TEST(InstanceLock, FallsBackToTheRuntimeFolderOnlyWhereTheFilesFolderCannotHoldOne) {
  TempDir runtime;
  TempDir files;
  files.Write("plain", "");
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
  {
    // "Folder" that is a file: nothing can be made in it.
    const InstanceLock lock(kLockName, files.File("plain"));
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(lock.Path(), runtime.File(kLockFile));
    const InstanceLock again(kLockName, files.File("plain") + "/");
    EXPECT_FALSE(again.Held());
  }
  {
    // A folder that is not there yet is made, as the first write of the game would.
    const InstanceLock lock(kLockName, files.File("new/folder"));
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(lock.Path(), files.File("new/folder/" + kLockFile));
  }
}

// Only a lock held elsewhere (EWOULDBLOCK) means another copy. Any other refusal is the file
// system's (a network home without its lock service, one that takes no locks at all): the lock
// is then taken in the runtime folder, and where that cannot lock either the game runs, since a
// start that ends silently every time is worse than two copies.
TEST(InstanceLock, OnlyALockHeldElsewhereMeansAnotherCopy) {
  enum Where { kBeside, kRuntime, kNowhere };
  const struct {
    const char* what;
    int beside_error;    // what flock answers beside the files; 0: the real flock
    int runtime_error;   // what it answers in the runtime folder; 0: the real flock
    bool runtime_taken;  // another copy holds the lock in the runtime folder
    bool held;
    Where where;
  } cases[] = {
      {"free", 0, 0, false, true, kBeside},
      {"held elsewhere", EWOULDBLOCK, 0, false, false, kBeside},
      {"no lock service", ENOLCK, 0, false, true, kRuntime},
      {"no locks on this file system", EOPNOTSUPP, 0, false, true, kRuntime},
      {"an error of its own", EINVAL, 0, false, true, kRuntime},
      {"no lock service, the runtime lock held elsewhere", ENOLCK, 0, true, false, kRuntime},
      {"no lock service anywhere", ENOLCK, ENOLCK, false, true, kNowhere},
      {"no lock service, the runtime folder's an error of its own", ENOLCK, EIO, false, true, kNowhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir files;
    TempDir runtime;
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    int other = -1;
    if (c.runtime_taken) {
      other = ::open(runtime.File(kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    const auto is_beside = [&](int fd) {
      struct stat by_fd {};
      struct stat by_name {};
      return ::fstat(fd, &by_fd) == 0 && ::stat(files.File(kLockFile).c_str(), &by_name) == 0 &&
             by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
    };
    const InstanceLock lock(kLockName, files.path(), [&](int fd, int operation) {
      const int error = is_beside(fd) ? c.beside_error : c.runtime_error;
      if (error == 0) return ::flock(fd, operation);
      errno = error;
      return -1;
    });
    EXPECT_EQ(lock.Held(), c.held);
    const std::string where[] = {files.File(kLockFile), runtime.File(kLockFile), ""};
    EXPECT_EQ(lock.Path(), where[c.where]);
    if (other >= 0) ::close(other);
  }
}

TEST(InstanceLock, ItsRuntimeFallbackIsTheRuntimeFolderWhenThereIsAUsableOne) {
  TempDir runtime;
  TempDir temp;
  const ScopedEnv tmpdir("TMPDIR", temp.path());
  const std::string fallback = temp.File("volkarin-" + std::to_string(::getuid())) + "/" + kLockFile;
  {
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(InstanceLock::RuntimePathFor(kLockName), runtime.File(kLockFile));
  }
  for (const std::string& unusable : {std::string(), runtime.File("gone"), std::string("relative")}) {
    const ScopedEnv env("XDG_RUNTIME_DIR", unusable);
    EXPECT_EQ(InstanceLock::RuntimePathFor(kLockName), fallback) << unusable;
  }
  // The folder made for it is private to the player.
  struct stat info {};
  ASSERT_EQ(::lstat(temp.File("volkarin-" + std::to_string(::getuid())).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::getuid());
}

// A folder of the player's own that others may write into is no private place: any local user
// could swap the lock file there for one of theirs. Neither the runtime folder nor the folder in
// the temporary folder is used when its group or others may write it; the game then runs as
// with no lock at all, and nothing is made in the open folder.
TEST(InstanceLock, NeverUsesAFallbackFolderOthersMayWrite) {
  const std::string ours = "volkarin-" + std::to_string(::getuid());
  const struct {
    const char* what;
    mode_t runtime_mode;  // 0: no runtime folder
    mode_t fallback_mode;
    bool fallback_used;
  } cases[] = {
      {"a runtime folder every user may write", 0777, 0700, true},
      {"a runtime folder its group may write", 0770, 0700, true},
      {"no runtime folder, the temporary folder's place open to all", 0, 0777, false},
      {"no runtime folder, the temporary folder's place open to its group", 0, 0730, false},
      {"both open", 01777, 0777, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir files;
    TempDir temp;
    TempDir runtime;
    const std::string fallback = temp.File(ours);
    ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(fallback.c_str(), c.fallback_mode), 0);  // past the umask
    if (c.runtime_mode != 0) {
      ASSERT_EQ(::chmod(runtime.path().c_str(), c.runtime_mode), 0);
    }
    const ScopedEnv tmpdir("TMPDIR", temp.path());
    const ScopedEnv env("XDG_RUNTIME_DIR", c.runtime_mode != 0 ? runtime.path() : "");
    // The files' own folder cannot lock (a home without its lock service).
    const InstanceLock lock(kLockName, files.path(), FilesFolderCannotLock(files.File(kLockFile)));
    EXPECT_TRUE(lock.Held()) << "the game runs";
    EXPECT_EQ(lock.Path(), c.fallback_used ? fallback + "/" + kLockFile : "");
    EXPECT_FALSE(std::filesystem::exists(runtime.File(kLockFile))) << "a lock made in an open runtime folder";
    if (!c.fallback_used) {
      EXPECT_TRUE(std::filesystem::is_empty(fallback)) << "a lock made in an open folder";
    }
  }
}

// Another local user squats the fallback's places: the folder under the temporary folder made
// first, a runtime folder that is not ours, a file, a link or a socket of theirs where ours would
// be. None is used or touched; the game runs as with no lock at all. The other user is a child
// that becomes "nobody" (the suite runs as root; as anyone else the child stays ourselves, and
// the cases that need it are skipped).
TEST(InstanceLock, NeverUsesAFallbackPlaceThatAnotherUserHolds) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to play";
  constexpr uid_t kOther = 65534;
  const auto as_other = [&](const std::function<void()>& plant) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(2);
      plant();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  };
  const auto chown_other = [&](const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0) << path;
  };
  const std::string ours = "volkarin-" + std::to_string(::getuid());
  const struct {
    const char* what;
    std::function<void(TempDir& temp, TempDir& runtime)> plant;
    bool runtime_set;
  } cases[] = {
      {"the temporary folder's place made first by another user",
       [&](TempDir& temp, TempDir&) { as_other([&] { ::mkdir(temp.File(ours).c_str(), 0777); }); }, false},
      {"a link of another user's at the temporary folder's place",
       [&](TempDir& temp, TempDir&) {
         as_other([&] {
           ::mkdir(temp.File("theirs").c_str(), 0700);
           if (::symlink(temp.File("theirs").c_str(), temp.File(ours).c_str()) != 0) ::_exit(3);
         });
       },
       false},
      {"a runtime folder of another user's, and the temporary folder's place taken too",
       [&](TempDir& temp, TempDir& runtime) {
         chown_other(runtime.path());
         as_other([&] { ::mkdir(temp.File(ours).c_str(), 0700); });
       },
       true},
      {"another user's lock file in our runtime folder",
       [&](TempDir&, TempDir& runtime) {
         runtime.Write(kLockFile, "");
         chown_other(runtime.File(kLockFile));
       },
       true},
      {"a link in our runtime folder where the lock would be",
       [&](TempDir& temp, TempDir& runtime) {
         temp.Write("target", "theirs");
         ASSERT_EQ(::symlink(temp.File("target").c_str(), runtime.File(kLockFile).c_str()), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir files;
    TempDir temp;
    TempDir runtime;
    ASSERT_EQ(::chmod(temp.path().c_str(), 01777), 0);  // as /tmp is
    const ScopedEnv tmpdir("TMPDIR", temp.path());
    const ScopedEnv env("XDG_RUNTIME_DIR", c.runtime_set ? runtime.path() : "");
    c.plant(temp, runtime);
    const auto listing = [&] {
      std::string all;
      for (const TempDir* d : {&temp, &runtime}) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(d->path())) {
          struct stat info {};
          ::lstat(e.path().c_str(), &info);
          all += e.path().string() + " " + std::to_string(info.st_uid) + " " + std::to_string(info.st_mode) + " " +
                 std::to_string(info.st_size) + "\n";
        }
      }
      return all;
    };
    const std::string before = listing();
    // The files' own folder cannot lock (a home without its lock service).
    const InstanceLock lock(kLockName, files.path(), FilesFolderCannotLock(files.File(kLockFile)));
    EXPECT_TRUE(lock.Held()) << "the game runs";
    EXPECT_EQ(lock.Path(), "") << "no lock where another user could hold it";
    EXPECT_EQ(listing(), before) << "nothing of theirs was touched";
  }
}

// Both ways to the lock: the first start makes the lock file, every later one opens the file an
// earlier start left.
TEST(InstanceLock, IsNotInheritedByAProgramTheHolderStarts) {
  for (const bool file_there : {false, true}) {
    SCOPED_TRACE(file_there ? "the lock file already there" : "the lock file made now");
    TempDir files;
    TempDir logs;
    if (file_there) files.Write(kLockFile, "");
    auto ours = std::make_unique<InstanceLock>(kLockName, files.path());
    ASSERT_TRUE(ours->Held());
    ASSERT_EQ(ours->Path(), files.File(kLockFile));

    Child child({"/bin/sleep", "30"}, {}, logs.path(), logs.File("sleep.log"));
    // Until the exec the forked child shares our descriptors; only after it does the test mean
    // anything.
    const auto exec_done = [&] {
      std::error_code ignored;
      const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child.pid()) + "/exe", ignored);
      return exe.filename() == "sleep";
    };
    ASSERT_TRUE(WaitUntil([&] { return exec_done() || !child.Running(); }));
    ASSERT_TRUE(child.Running()) << DescribeStatus(*child.Status()) << "\n" << child.Output();

    ours.reset();
    const InstanceLock next(kLockName, files.path());
    EXPECT_TRUE(next.Held()) << "the started program still holds the lock";
    EXPECT_TRUE(child.Running());
  }
}

}  // namespace
}  // namespace e2e
