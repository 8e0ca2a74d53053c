// The socket a second start knocks on: only the one message from this user brings the game
// forward, the socket is the player's alone, and a socket left by a dead copy is taken over.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/raise_channel.h"
#include "tests/support/game_fixture.h"

namespace {

// Connects to `path` and sends `bytes`, then closes (or, when `hold`, keeps the line open).
int SendRaw(const std::string& path, const std::string& bytes, bool hold = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  if (!bytes.empty()) {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  if (hold) return fd;
  ::close(fd);
  return 0;
}

TEST(RaiseChannel, OnlyTheOneMessageIsUnderstood) {
  TempDir dir;
  const std::string path = raise_channel::SocketPathFor(dir.File("SibgleInstanceVolkarin.lock"));
  EXPECT_EQ(path, dir.File("SibgleInstanceVolkarin.raise"));
  const int listening = raise_channel::Listen(path);
  ASSERT_GE(listening, 0);
  const struct {
    const char* what;
    std::string bytes;
    bool raises;
  } cases[] = {
      {"the message", "raise\n", true},
      {"without its line end", "raise", false},
      {"with more after it", "raise\nraise\n", false},
      {"in capitals", "RAISE\n", false},
      {"nothing", "", false},
      {"a NUL inside", std::string("rai\0e\n", 6), false},
      {"a long line", std::string(4096, 'x'), false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SendRaw(path, c.bytes), 0) << c.what;
    EXPECT_EQ(raise_channel::AcceptRaise(listening), c.raises) << c.what;
  }
  // A peer that says nothing and keeps the line open is given up on.
  const int silent = SendRaw(path, "", true);
  ASSERT_GE(silent, 0);
  EXPECT_FALSE(raise_channel::AcceptRaise(listening, 50));
  ::close(silent);
  // And the second start's own call is the message.
  EXPECT_TRUE(raise_channel::AskToRaise(path));
  EXPECT_TRUE(raise_channel::AcceptRaise(listening));
  EXPECT_FALSE(raise_channel::AcceptRaise(listening)) << "nothing more waiting";
  ::close(listening);
}

TEST(RaiseChannel, TheSocketIsPrivateReplacesADeadCopysAndReachesDeepFolders) {
  TempDir dir;
  // A folder deeper than a socket address can name.
  const std::string deep = dir.File(std::string(60, 'd') + "/" + std::string(60, 'e'));
  ASSERT_EQ(::mkdir((dir.File(std::string(60, 'd'))).c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  for (const std::string& folder : {dir.path(), deep}) {
    SCOPED_TRACE(folder);
    const std::string path = raise_channel::SocketPathFor(folder + "/SibgleInstanceVolkarin.lock");
    const mode_t old_mask = ::umask(0);  // even a careless umask makes no open socket
    int listening = raise_channel::Listen(path);
    ::umask(old_mask);
    ASSERT_GE(listening, 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(raise_channel::AskToRaise(path));
    EXPECT_TRUE(raise_channel::AcceptRaise(listening));
    // The copy dies without removing it: the next first start listens there again.
    ::close(listening);
    EXPECT_FALSE(raise_channel::AskToRaise(path)) << "nobody listens";
    listening = raise_channel::Listen(path);
    ASSERT_GE(listening, 0);
    EXPECT_TRUE(raise_channel::AskToRaise(path));
    EXPECT_TRUE(raise_channel::AcceptRaise(listening));
    ::close(listening);
  }
  EXPECT_FALSE(raise_channel::AskToRaise(dir.File("none.raise")));
}

constexpr uid_t kOtherUser = 65534;  // nobody

// Runs `step` in a child that has become another user; its exit code.
int AsAnotherUser(const std::function<int()>& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(100);
    ::_exit(step());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(RaiseChannel, ARaiseKnockedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to play";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string path = raise_channel::SocketPathFor(dir.File("SibgleInstanceVolkarin.lock"));
  const int listening = raise_channel::Listen(path);
  ASSERT_GE(listening, 0);
  // Opened to everybody, as a careless folder or a changed mode would leave it: only the
  // peer's own credentials stand between another user and the window.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(AsAnotherUser([&] { return SendRaw(path, raise_channel::kMessage) == 0 ? 0 : 1; }), 0)
      << "the other user could not even knock";
  EXPECT_FALSE(raise_channel::AcceptRaise(listening, 2000)) << "another user's raise was taken";
  // Our own knock still is.
  ASSERT_EQ(SendRaw(path, raise_channel::kMessage), 0);
  EXPECT_TRUE(raise_channel::AcceptRaise(listening, 2000));
  ::close(listening);
}

TEST(RaiseChannel, AnotherUsersSocketOrFileAtItsPlaceIsNeitherUsedNorRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to play";
  for (const bool socket_there : {true, false}) {
    SCOPED_TRACE(socket_there ? "their socket" : "their file");
    TempDir dir;
    const std::string path = raise_channel::SocketPathFor(dir.File("SibgleInstanceVolkarin.lock"));
    int theirs = -1;
    if (socket_there) {
      theirs = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(::bind(theirs, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(theirs, 4), 0);
    } else {
      dir.Write("SibgleInstanceVolkarin.raise", "theirs");
    }
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    EXPECT_EQ(raise_channel::Listen(path), -1) << "listened in another user's place";
    EXPECT_FALSE(raise_channel::AskToRaise(path)) << "knocked on another user's socket";
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "their socket or file was removed";
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (theirs >= 0) {
      EXPECT_LT(::accept4(theirs, nullptr, nullptr, SOCK_CLOEXEC), 0) << "their socket got a connection from us";
      ::close(theirs);
    } else {
      EXPECT_EQ(dir.Read("SibgleInstanceVolkarin.raise"), "theirs");
    }
  }
}

}  // namespace
