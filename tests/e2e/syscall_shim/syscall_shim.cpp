// Put in front of a program with LD_PRELOAD by the process tests, to see and to bend the few
// system calls that keep the player's files safe:
//   VOLKARIN_SHIM_LOG=<file>         every flush and rename is added to <file>, one a line:
//                                    "flush <path of the descriptor>", "rename <from> <to>"
//   VOLKARIN_SHIM_FLOCK_ERRNO=<n>    every flock fails with errno n, as on a home whose file
//                                    system has no lock service
// Only a flush or rename that worked is logged, after the call, so the log is the order in
// which they happened.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The path a descriptor stands for, as the kernel names it.
std::string PathOf(int fd) {
  char buffer[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "<fd " + std::to_string(fd) + ">";
}

std::string PathAt(int folder, const char* path) {
  if (path[0] == '/' || folder == AT_FDCWD) return path;
  return PathOf(folder) + "/" + path;
}

// Appends one line to the log; leaves errno as the logged call set it.
void Log(const std::string& line) {
  const char* file = std::getenv("VOLKARIN_SHIM_LOG");
  if (file == nullptr || file[0] == '\0') return;
  const int saved = errno;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
  }
  errno = saved;
}

int Logged(int result, const std::string& line) {
  if (result == 0) Log(line);
  return result;
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  return Logged(real(fd), "flush " + PathOf(fd));
}

int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  return Logged(real(fd), "flush " + PathOf(fd));
}

int rename(const char* from, const char* to) noexcept {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  return Logged(real(from, to), std::string("rename ") + from + " " + to);
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  const std::string line = "rename " + PathAt(from_folder, from) + " " + PathAt(to_folder, to);
  return Logged(real(from_folder, from, to_folder, to), line);
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) noexcept {
  static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  const std::string line = "rename " + PathAt(from_folder, from) + " " + PathAt(to_folder, to);
  return Logged(real(from_folder, from, to_folder, to, flags), line);
}

int flock(int fd, int operation) noexcept {
  static const auto real = Next<int (*)(int, int)>("flock");
  if (const char* error = std::getenv("VOLKARIN_SHIM_FLOCK_ERRNO"); error != nullptr && error[0] != '\0') {
    errno = std::atoi(error);
    return -1;
  }
  return real(fd, operation);
}

}  // extern "C"
