#pragma once
// Whether the write-ahead log beside an SQLite store belongs to it. SQLite
// itself ties a "-wal" file to its database by name only: a log copied in
// from another machine's store (same page size) is replayed over ours at the
// next open, and the school's results turn into the other store's pages. So
// before SQLite sees a leftover log, we read it ourselves, as SQLite would,
// and decide.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kvelta::results {

enum class TJournalVerdict {
    Ours,     // none, empty, or this store's own (a crash left it, or a writer runs)
    Foreign,  // another database's log
    Damaged,  // not a log SQLite could read (SQLite would drop it without a word)
};

// Reads "<file>-wal", "<file>-shm" and the database header; changes nothing.
// A log is this store's when its last committed copy of page 1 carries the
// store's identity, or (a store without one yet, or a log without page 1)
// when the shared-memory index beside it was made for this very log.
TJournalVerdict JudgeSqliteJournal(const std::filesystem::path& file);
// The same for a file this process holds open, by the log alone: the store's
// mark is the one its connection read (0: none), and neither the store nor its
// index is opened, since closing a descriptor of either would drop the locks
// of this process's connections.
TJournalVerdict JudgeSqliteJournalOfOpenStore(const std::filesystem::path& file,
                                              std::uint32_t identity);

// The identity a store carries in its header (application_id; 0 = none yet).
std::uint32_t SqliteStoreIdentity(const std::filesystem::path& file);

// Where a store whose log was refused records instead: "results.sqlite" with
// a log last changed at 18:05:09 on 19.12.2026 gives
// "results-20261219-180509.sqlite" beside it. The same log gives the same
// name, so every test on the machine records into one place until the log is
// taken away.
std::filesystem::path StandInStore(const std::filesystem::path& file);

// The message for the teacher: what was found, what became of it, what to do.
std::string RefusedJournalMessage(const std::filesystem::path& file, TJournalVerdict verdict);

}  // namespace kvelta::results
