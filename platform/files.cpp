#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::optional<std::vector<unsigned char>> ReadFileBytes(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes(limit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) return std::nullopt;
  }
  if (in.bad()) return std::nullopt;
  return text;
}

namespace {

// Writes all of `size` bytes, however the kernel splits them.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename is an entry of the folder: until the folder itself is on disk, a power cut can bring
// the old name back, and with it the old file (the high score just set, gone). Some file
// systems cannot flush a folder at all; the file is replaced anyway, so that is no failure.
void FlushFolderOf(const std::string& path) {
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);
  ::close(folder);
}

// The last resort where no temporary file can be made: the file's own bytes are overwritten.
// Only a plain file is written so: a link would carry the bytes to whatever it points at, and
// opening a FIFO for writing would wait for a reader forever.
bool WriteInPlace(const std::string& path, const void* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // No truncation first: a kill or a failed write between cutting and writing would leave an
  // empty file. The new bytes go over the old ones, and the file is cut to their length after.
  ok = ok && WriteAll(fd, data, size);
  ok = ok && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return ok;
}

// A temporary file beside `path` that no other writer can name: two copies of the game that
// could not lock (the last resort) or a tool writing at the same moment each get their own,
// so none can rename another's half-written file over the record. The name is made of this
// process, a count and the clock, and taken with O_EXCL (another name is tried if it exists);
// nothing that stands there is written through.
int OpenTemporaryBeside(const std::string& path, std::string& temp) {
  static std::atomic<unsigned> count{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(count++) + "-" +
           std::to_string(static_cast<unsigned long>(now.tv_nsec)) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  // A write-protected file stays as it is, as it would with an in-place write. A link in the
  // file's place is not asked: it is replaced by a file of our own, never written through.
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  if (exists && !S_ISLNK(info.st_mode) && ::access(path.c_str(), W_OK) != 0) return false;
  std::string temp;
  const int fd = OpenTemporaryBeside(path, temp);
  // No temporary file can be made here (a folder that is not writable), but the file itself
  // may be: then write it in place rather than not at all.
  if (fd < 0) return WriteInPlace(path, data, size);
  bool ok = WriteAll(fd, data, size);
  // The record keeps the mode of the one it replaces (a player who made it private, or shared
  // it, keeps it so); a new one, or one that replaces a link, is made 0644 less the umask.
  if (exists && S_ISREG(info.st_mode)) ok = ok && ::fchmod(fd, info.st_mode & 07777) == 0;
  ok = ok && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  FlushFolderOf(path);
  return true;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

bool IsPortable(const std::string& exe_path) {
  return ::access((FolderOf(exe_path) + kPortableMarker).c_str(), F_OK) == 0;
}

std::string DataFolderFor(const std::string& exe_path) {
  const std::string exe_folder = FolderOf(exe_path);
  if (IsPortable(exe_path)) return exe_folder;
  // <prefix>/bin/volkarin reads <prefix>/share/volkarin/: the same two steps from wherever the
  // prefix was unpacked, so nothing about the prefix is compiled in.
  const std::filesystem::path bin = std::filesystem::path(exe_folder).parent_path();
  const std::filesystem::path shared = bin.parent_path() / "share" / "volkarin";
  std::error_code error;
  if (bin.has_parent_path() && std::filesystem::is_directory(shared, error)) return shared.string() + "/";
  return exe_folder;
}

namespace {

// The player's home: $HOME, or the password database when it is not set.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return {};
}

// Makes `folder` and any missing parents, each private to the player, as the base directory
// rules ask of folders made under the data home.
void MakePrivateFolders(const std::string& folder) {
  std::string path;
  std::size_t from = 1;
  while (from <= folder.size()) {
    const std::size_t slash = folder.find('/', from);
    path = folder.substr(0, slash == std::string::npos ? folder.size() : slash);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
    from = slash + 1;
  }
}

}  // namespace

std::string SaveFolderFor(const std::string& exe_path) {
  if (IsPortable(exe_path)) return FolderOf(exe_path);
  std::string data_home;
  // Only an absolute $XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    data_home = xdg;
  } else {
    const std::string home = HomeFolder();
    // Without a home there is nowhere of the player's own: keep the files beside the game.
    if (home.empty()) return FolderOf(exe_path);
    data_home = home + "/.local/share";
  }
  while (data_home.size() > 1 && data_home.back() == '/') data_home.pop_back();
  const std::string folder = (data_home == "/" ? std::string() : data_home) + "/volkarin";
  MakePrivateFolders(folder);
  return folder + "/";
}

bool SaveFolderUsable(const std::string& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "./volkarin";
  return std::string(buffer, static_cast<std::size_t>(n));
}
