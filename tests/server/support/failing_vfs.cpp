/*
 * Wraps SQLite's default file layer in one that can be told to fail. SQLite calls the functions
 * listed in shim and kMethods; Open pairs each of its files with one of the system's, and the
 * later calls reach that through Real. Writes, truncations, syncs and deletions first ask
 * WriteFails, which spends a single budget shared by every file of the process, and reads have a
 * switch of their own. Name has to run before SQLite can use the layer, because it finds the
 * system's layer and registers this one.
 */
#include "tests/server/support/failing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace failing_vfs {
namespace {

std::atomic<long> writes_left{-1};  // -1: never fail
std::atomic<bool> fail_reads{false};
std::atomic<long> failed_writes{0};

// True when this write or flush is to fail.
bool WriteFails() {
  // With a budget of 2, two calls take it to 1 and 0 and go through, and the third finds 0 and
  // fails. A budget of -1 never enters the loop.
  long left = writes_left.load();
  // A failed exchange reloads left, so two threads cannot spend the same unit. A successful one
  // leaves left at its value from before, so the call that takes the last unit still sees 1 and is
  // let through.
  while (left > 0 && !writes_left.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) {
    ++failed_writes;
    return true;
  }
  return false;
}

// SQLite allocates this block and knows it only as a sqlite3_file, so base must stay the first
// member for the casts to hold.
struct File {
  sqlite3_file base;
  sqlite3_file* real;  // the system layer's file, right after this struct
};

sqlite3_vfs* system_vfs = nullptr;
sqlite3_vfs shim{};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  // Refused before the system's layer is asked, so the buffer stays as it was.
  if (fail_reads) return SQLITE_IOERR_READ;
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (WriteFails()) return SQLITE_IOERR_WRITE;
  return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
// Cutting a file short spends the budget like a write, so a test that counts writes has to count
// these too.
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (WriteFails()) return SQLITE_IOERR_TRUNCATE;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (WriteFails()) return SQLITE_IOERR_FSYNC;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// The shared-memory calls are passed on whatever the switches say. Only calls that go through
// WriteFails spend the budget, so work on the WAL index does not.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); }

// Version 2: the shared-memory calls WAL needs; no memory mapping of the file itself.
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<File*>(f);
  // The system's file lives in the same allocation, just past this struct; szOsFile in Name asks
  // for the room.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // SQLite reads pMethods even after a failed open, and null tells it that there is nothing to
  // close.
  file->base.pMethods = nullptr;
  const int rc = system_vfs->xOpen(system_vfs, name, file->real, flags, out_flags);
  // Decided by the system file's pMethods and not by rc: if a failed open still left methods set,
  // SQLite must call Close so that the system's file is closed as well.
  if (file->real->pMethods != nullptr) file->base.pMethods = &kMethods;
  return rc;
}

// A deletion counts as a write, so a commit that ends by deleting its journal can be made to fail
// at that very step.
int Delete(sqlite3_vfs*, const char* name, int sync) {
  if (WriteFails()) return SQLITE_IOERR_DELETE;
  return system_vfs->xDelete(system_vfs, name, sync);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return system_vfs->xAccess(system_vfs, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return system_vfs->xFullPathname(system_vfs, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return system_vfs->xDlOpen(system_vfs, name); }
void DlError(sqlite3_vfs*, int n, char* out) { system_vfs->xDlError(system_vfs, n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return system_vfs->xDlSym(system_vfs, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { system_vfs->xDlClose(system_vfs, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return system_vfs->xRandomness(system_vfs, n, out); }
int Sleep(sqlite3_vfs*, int micro) { return system_vfs->xSleep(system_vfs, micro); }
int CurrentTime(sqlite3_vfs*, double* out) { return system_vfs->xCurrentTime(system_vfs, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) {
  // An older layer may leave this entry null, and 0 then stands for no error code.
  return system_vfs->xGetLastError != nullptr ? system_vfs->xGetLastError(system_vfs, n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return system_vfs->xCurrentTimeInt64(system_vfs, out); }

}  // namespace

const char* Name() {
  static std::once_flag once;
  // Registration happens once however many tests or threads ask for the name.
  std::call_once(once, [] {
    system_vfs = sqlite3_vfs_find(nullptr);
    // Version 2 is the one that adds xCurrentTimeInt64; the system-call entries of version 3 are
    // not offered.
    shim.iVersion = 2;
    // Room for both halves of a file: if File takes 16 bytes and the system's file 120, SQLite
    // allocates 136.
    shim.szOsFile = static_cast<int>(sizeof(File)) + system_vfs->szOsFile;
    shim.mxPathname = system_vfs->mxPathname;
    shim.zName = "volkarin-failing";
    shim.xOpen = Open;
    shim.xDelete = Delete;
    shim.xAccess = Access;
    shim.xFullPathname = FullPathname;
    shim.xDlOpen = DlOpen;
    shim.xDlError = DlError;
    shim.xDlSym = DlSym;
    shim.xDlClose = DlClose;
    shim.xRandomness = Randomness;
    shim.xSleep = Sleep;
    shim.xCurrentTime = CurrentTime;
    shim.xGetLastError = GetLastError;
    shim.xCurrentTimeInt64 = CurrentTimeInt64;
    // SQLite keeps the pointer, which is why shim is static. The 0 leaves the default layer as it
    // was, so only a store that asks by name comes through here.
    sqlite3_vfs_register(&shim, 0);
  });
  return shim.zName;
}

// Replaces the budget instead of adding to it; with 0 the very next write fails.
void FailWritesAfter(long n) { writes_left = n; }
void FailReads(bool fail) { fail_reads = fail; }
// The count of failed writes is not reset here, so a test can still read it after healing.
void Heal() {
  writes_left = -1;
  fail_reads = false;
}
// Runs on for the life of the process, so a test should compare it with an earlier reading rather
// than with zero.
long FailedWrites() { return failed_writes; }

}  // namespace failing_vfs
