// Put in front of the contest server with LD_PRELOAD by its process tests: a disk that fails
// on demand under the store, in a process of its own, so a test sees what a broken disk does to
// the real program.
//   VOLKARIN_DISK_DIR=<folder>     only files in this folder are touched
//   VOLKARIN_DISK_FAULT=<file>     while this file exists, every write, flush and truncation of
//                                  those files fails with EIO; when it holds "reads", every read
//                                  too. Removing it heals the disk.
// These are the calls SQLite makes for its files (its shared memory is mapped, not read).
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool InFolder(int fd) {
  const char* folder = std::getenv("VOLKARIN_DISK_DIR");
  if (folder == nullptr) return false;
  char buffer[4096];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  return n > 0 && std::string(buffer, static_cast<std::size_t>(n)).rfind(folder, 0) == 0;
}

// "writes" or "reads" while the disk is broken, "" while it is well.
std::string Fault() {
  const char* file = std::getenv("VOLKARIN_DISK_FAULT");
  struct stat st {};
  if (file == nullptr || ::stat(file, &st) != 0) return "";
  std::ifstream in(file);
  std::string word;
  in >> word;
  return word == "reads" ? "reads" : "writes";
}

bool Fails(int fd, bool read) {
  const int saved = errno;
  const std::string fault = Fault();
  const bool fails = !fault.empty() && (!read || fault == "reads") && InFolder(fd);
  errno = saved;
  return fails;
}

}  // namespace

extern "C" {

ssize_t pwrite64(int fd, const void* buffer, size_t n, off64_t offset) {
  if (Fails(fd, false)) {
    errno = EIO;
    return -1;
  }
  return Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, buffer, n, offset);
}

ssize_t pread64(int fd, void* buffer, size_t n, off64_t offset) {
  if (Fails(fd, true)) {
    errno = EIO;
    return -1;
  }
  return Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64")(fd, buffer, n, offset);
}

int fdatasync(int fd) {
  if (Fails(fd, false)) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int)>("fdatasync")(fd);
}

int fsync(int fd) {
  if (Fails(fd, false)) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int)>("fsync")(fd);
}

int ftruncate64(int fd, off64_t length) {
  if (Fails(fd, false)) {
    errno = EIO;
    return -1;
  }
  return Next<int (*)(int, off64_t)>("ftruncate64")(fd, length);
}

}  // extern "C"
