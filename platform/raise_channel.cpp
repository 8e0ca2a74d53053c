#include "platform/raise_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace raise_channel {
namespace {

constexpr std::size_t kMessageSize = sizeof kMessage - 1;

// An address for `path`. A socket path may hold only 107 bytes, and a save folder deep in a
// home can be longer: the folder is then reached through a descriptor of it under /proc, which
// the caller keeps open until bind or connect has run.
bool AddressFor(const std::string& path, sockaddr_un& address, int& folder_fd) {
  address = {};
  address.sun_family = AF_UNIX;
  std::string reachable = path;
  if (reachable.size() >= sizeof address.sun_path) {
    const std::filesystem::path p(path);
    folder_fd = ::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return false;
    reachable = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + p.filename().string();
    if (reachable.size() >= sizeof address.sun_path) return false;
  }
  std::memcpy(address.sun_path, reachable.c_str(), reachable.size() + 1);
  return true;
}

void CloseIfOpen(int fd) {
  if (fd >= 0) ::close(fd);
}

// What stands at the socket's place: nothing, a socket of this user, or something else (another
// user's socket or file, a link), which is never used nor removed.
enum class AtPlace { kNothing, kOurSocket, kOther };
AtPlace WhatIsAt(const char* path) {
  struct stat info {};
  if (::lstat(path, &info) != 0) return errno == ENOENT ? AtPlace::kNothing : AtPlace::kOther;
  return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() ? AtPlace::kOurSocket : AtPlace::kOther;
}

}  // namespace

std::string SocketPathFor(const std::string& lock_path) {
  const std::string suffix = ".lock";
  std::string base = lock_path;
  if (base.size() >= suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0) {
    base.resize(base.size() - suffix.size());
  }
  return base + ".raise";
}

int Listen(const std::string& socket_path) {
  sockaddr_un address;
  int folder_fd = -1;
  if (socket_path.empty() || !AddressFor(socket_path, address, folder_fd)) {
    CloseIfOpen(folder_fd);
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    CloseIfOpen(folder_fd);
    return -1;
  }
  // Only the copy holding the lock gets here, so a socket of ours already there is a dead
  // copy's. Another user's socket or file there is left alone, and nobody is listened for.
  const AtPlace there = WhatIsAt(address.sun_path);
  if (there == AtPlace::kOther) {
    ::close(fd);
    CloseIfOpen(folder_fd);
    return -1;
  }
  if (there == AtPlace::kOurSocket) ::unlink(address.sun_path);
  // Made private from the first moment: no other user can connect even before the chmod.
  const mode_t old_mask = ::umask(077);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(old_mask);
  const bool listening = bound && ::chmod(address.sun_path, 0600) == 0 && ::listen(fd, 4) == 0;
  CloseIfOpen(folder_fd);
  if (!listening) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool AcceptRaise(int listen_fd, int wait_ms) {
  const int peer = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (peer < 0) return false;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  bool ok = ::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
  // Exactly the message, then the end of the stream: anything longer or different is refused.
  char buffer[kMessageSize + 1];
  std::size_t got = 0;
  while (ok) {
    pollfd waiting{peer, POLLIN, 0};
    if (::poll(&waiting, 1, wait_ms) <= 0) {
      ok = false;
      break;
    }
    const ssize_t n = ::read(peer, buffer + got, sizeof buffer - got);
    if (n < 0) {
      ok = false;
    } else if (n == 0) {
      break;  // the peer is done
    } else {
      got += static_cast<std::size_t>(n);
      if (got > kMessageSize) ok = false;
    }
  }
  ::close(peer);
  return ok && got == kMessageSize && std::memcmp(buffer, kMessage, kMessageSize) == 0;
}

bool AskToRaise(const std::string& socket_path) {
  sockaddr_un address;
  int folder_fd = -1;
  if (socket_path.empty() || !AddressFor(socket_path, address, folder_fd)) {
    CloseIfOpen(folder_fd);
    return false;
  }
  // Only a socket of this user is knocked on: one that another user put there is not ours.
  if (WhatIsAt(address.sun_path) != AtPlace::kOurSocket) {
    CloseIfOpen(folder_fd);
    return false;
  }
  // Non-blocking: a running copy that is stuck must not hold this one up.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  CloseIfOpen(folder_fd);
  if (sent) sent = ::send(fd, kMessage, kMessageSize, MSG_NOSIGNAL) == static_cast<ssize_t>(kMessageSize);
  CloseIfOpen(fd);
  return sent;
}

}  // namespace raise_channel
