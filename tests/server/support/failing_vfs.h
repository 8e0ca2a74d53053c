// A SQLite file layer that passes everything to the system's, until a test tells it to fail:
// writes and flushes after a number of them, or every read. What a full or broken disk does to
// the store, on demand, and healed on demand.
#pragma once

namespace failing_vfs {

/// The name to give SqliteStore (registered on the first call; not the default layer).
const char* Name();
/// From now on, the writes and flushes after the next `n` fail (SQLITE_IOERR); -1: never.
void FailWritesAfter(long n);
/// Every read fails (true) or none (false).
void FailReads(bool fail);
/// Nothing fails any more.
void Heal();
/// Writes and flushes failed so far.
long FailedWrites();

}  // namespace failing_vfs
