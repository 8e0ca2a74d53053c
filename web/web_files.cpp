// platform/files.h in a browser. The game's files live in the module's memory file system: the
// data it reads in /data/ (packed into the site at build time), the files it writes in /save/.
// A file written to /save/ goes to the browser's IndexedDB first, and the write returns only
// when IndexedDB reports its transaction complete: a tab closed, reloaded or killed after
// that keeps it. The page copies IndexedDB back into /save/ before the game starts.
//
// The writes of the start (a first visit writes both files anew) are the exception: each is
// handed to IndexedDB at once, in the game's order, and the start awaits them together once
// its first picture is up (web::FinishStartWrites), before the game takes any input.
#include "platform/files.h"

#include <emscripten.h>

#include <cstdio>

#include "dialogs/contest_entry.h"
#include "web/web_host.h"

namespace {

constexpr const char* kDataFolder = "/data/";
constexpr const char* kSaveFolder = "/save/";

// Stores a file of the save folder; 1 once the browser has it for good, 0 when it refused.
EM_ASYNC_JS(int, page_store_file, (const char* name, const unsigned char* bytes, int size), {
  return await globalThis.volkarinPage.storeFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size)) ? 1 : 0;
});

// Hands a file of the save folder to the browser and returns at once: its transaction is under
// way, queued behind the ones begun before it.
EM_JS(void, page_begin_store, (const char* name, const unsigned char* bytes, int size),
      { globalThis.volkarinPage.beginStore(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size)); });

// Waits for every store begun so far; 1 when the browser kept them all.
EM_ASYNC_JS(int, page_finish_stores, (), { return await globalThis.volkarinPage.finishStores() ? 1 : 0; });

// Waits until the files that come after the first frame are in /data/ (asking for them now if
// the page has not yet); 1 when they came.
EM_ASYNC_JS(int, page_late_files, (), { return await globalThis.volkarinPage.lateFiles() ? 1 : 0; });

// True from the start until web::FinishStartWrites: writes are begun, not awaited.
bool starting = true;

// 1 when the browser gave the game its storage at start.
EM_JS(int, page_storage_usable, (), { return globalThis.volkarinPage.storageUsable() ? 1 : 0; });

// The C library's files, not streams: streams would bring their locales into the module.
bool WriteMemoryFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

// Up to `limit` bytes from the start of a file, and whether the file held more.
std::optional<std::string> ReadStart(const std::string& path, std::size_t limit, bool& more) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  more = false;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, n);
    if (bytes.size() > limit) {
      bytes.resize(limit);
      more = true;
      break;
    }
    if (n < sizeof buffer) break;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::vector<unsigned char>> ReadFileBytes(const std::string& path, std::size_t limit) {
  bool more = false;
  const auto bytes = ReadStart(path, limit, more);
  if (!bytes) return std::nullopt;
  return std::vector<unsigned char>(bytes->begin(), bytes->end());
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit) {
  bool more = false;
  auto text = ReadStart(path, limit, more);
  if (!text || more) return std::nullopt;
  return text;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::string folder = FolderOf(path);
  const std::string name = path.substr(folder.size());
  // The contest page is handed to a tab and never kept: it needs no storage.
  if (folder != kSaveFolder || name == contest::kPageFile) return WriteMemoryFile(path, data, size);
  // Where the browser refused storage, every write fails, as on a folder the game cannot
  // write; what the game reads back stays what it was.
  if (page_storage_usable() == 0) return false;
  if (starting) {
    // The start reads nothing back from the disk: the memory file is what it reads.
    page_begin_store(name.c_str(), static_cast<const unsigned char*>(data), static_cast<int>(size));
    return WriteMemoryFile(path, data, size);
  }
  // The disk's flush takes as long as it takes: what the click changed is on the screen while
  // it does, and the game still takes no further input until the file is kept.
  web::ShowPendingChanges();
  if (page_store_file(name.c_str(), static_cast<const unsigned char*>(data), static_cast<int>(size)) == 0) return false;
  return WriteMemoryFile(path, data, size);
}

namespace web {

bool FinishStartWrites() {
  starting = false;
  return page_finish_stores() != 0;
}

bool AwaitLateFiles() { return page_late_files() != 0; }

}  // namespace web

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

bool IsPortable(const std::string&) { return false; }

std::string DataFolderFor(const std::string&) { return kDataFolder; }

std::string SaveFolderFor(const std::string&) { return kSaveFolder; }

bool SaveFolderUsable(const std::string& folder) { return folder == kSaveFolder && page_storage_usable() != 0; }

std::string ExecutablePath() { return std::string(kDataFolder) + "volkarin"; }
