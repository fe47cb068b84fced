#include "results/sqlite_journal.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace kvelta::results {

namespace fs = std::filesystem;

namespace {

// The log's layout as SQLite writes it (its file format page, "WAL file
// format"): a 32-byte header, then frames of a 24-byte header and one page.
constexpr std::size_t WalHeaderBytes = 32;
constexpr std::size_t FrameHeaderBytes = 24;
constexpr std::uint32_t WalMagic = 0x377f0682;  // low bit: checksums of big-endian words
constexpr std::uint32_t WalVersion = 3007000;
// The shared-memory index starts with two copies of a 48-byte header.
constexpr std::size_t ShmHeaderBytes = 48;
constexpr std::size_t DbHeaderBytes = 100;
constexpr std::size_t DbPageSizeAt = 16;
constexpr std::size_t DbIdentityAt = 68;  // application_id

std::uint32_t Big32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t Little32(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// SQLite's running checksum over 8-byte steps, in the byte order the log's
// magic names.
struct TChecksum {
    std::uint32_t S1 = 0, S2 = 0;
    void Add(const unsigned char* data, std::size_t bytes, bool bigEndian) {
        for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
            const std::uint32_t x0 = bigEndian ? Big32(data + i) : Little32(data + i);
            const std::uint32_t x1 = bigEndian ? Big32(data + i + 4) : Little32(data + i + 4);
            S1 += x0 + S2;
            S2 += x1 + S1;
        }
    }
    bool Matches(const unsigned char* stored) const {
        return S1 == Big32(stored) && S2 == Big32(stored + 4);
    }
};

std::optional<std::vector<unsigned char>> ReadBytes(const fs::path& file, std::size_t most) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes(most);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(most));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

fs::path Beside(const fs::path& file, const char* suffix) {
    fs::path named = file;
    named += suffix;
    return named;
}

// What the log would replay, read as SQLite's recovery reads it.
struct TWalContents {
    bool Valid = false;
    std::uint32_t PageSize = 0;
    std::array<unsigned char, 8> Salts{};
    bool Committed = false;                      // at least one committed transaction
    std::optional<std::uint32_t> Page1Identity;  // of the last committed page 1
};

// Frame by frame: a log that grew while checkpoints were held off may be far
// larger than the store, and is never held whole.
TWalContents ReadWal(std::istream& in) {
    TWalContents contents;
    std::array<unsigned char, WalHeaderBytes> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return contents;
    const unsigned char* h = header.data();
    const std::uint32_t magic = Big32(h);
    contents.PageSize = Big32(h + 8);
    const std::uint32_t pageSize = contents.PageSize;
    if ((magic & ~1u) != WalMagic || Big32(h + 4) != WalVersion || pageSize < 512 ||
        pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return contents;
    const bool bigEndian = (magic & 1u) != 0;
    TChecksum sum;
    sum.Add(h, 24, bigEndian);
    if (!sum.Matches(h + 24)) return contents;
    contents.Valid = true;
    std::memcpy(contents.Salts.data(), h + 16, 8);

    std::optional<std::uint32_t> page1Pending;
    std::vector<unsigned char> frame(FrameHeaderBytes + pageSize);
    while (in.read(reinterpret_cast<char*>(frame.data()),
                   static_cast<std::streamsize>(frame.size()))) {
        const unsigned char* f = frame.data();
        // Frames of an earlier round of the log carry its salts; a frame
        // torn by a crash fails its checksum. Either ends what is replayed.
        if (Big32(f) == 0 || std::memcmp(f + 8, contents.Salts.data(), 8) != 0) break;
        sum.Add(f, 8, bigEndian);
        sum.Add(f + FrameHeaderBytes, pageSize, bigEndian);
        if (!sum.Matches(f + 16)) break;
        if (Big32(f) == 1) page1Pending = Big32(f + FrameHeaderBytes + DbIdentityAt);
        if (Big32(f + 4) != 0) {  // a commit frame: the database's size after it
            contents.Committed = true;
            if (page1Pending) contents.Page1Identity = page1Pending;
        }
    }
    return contents;
}

// The shared-memory index was built for exactly this log: a crashed or a
// running writer's index names the salts of the log it indexes.
bool IndexNamesLog(const fs::path& file, const TWalContents& wal) {
    const auto shm = ReadBytes(Beside(file, "-shm"), 2 * ShmHeaderBytes);
    if (!shm || shm->size() < 2 * ShmHeaderBytes) return false;
    const unsigned char* s = shm->data();
    // The two copies differ while a writer changes them; the index is
    // initialised (byte 12) once built.
    if (std::memcmp(s, s + ShmHeaderBytes, ShmHeaderBytes) != 0 || s[12] != 1) return false;
    return std::memcmp(s + 32, wal.Salts.data(), 8) == 0;
}

// The log beside `file` when it holds commits to judge; otherwise the verdict
// it already gives.
std::variant<TJournalVerdict, TWalContents> CommittedLog(const fs::path& file) {
    const fs::path walFile = Beside(file, "-wal");
    std::error_code ec;
    const auto size = fs::file_size(walFile, ec);
    // No log, or one SQLite would take for empty: nothing can be replayed.
    if (ec || size < WalHeaderBytes) return TJournalVerdict::Ours;
    std::ifstream in(walFile, std::ios::binary);
    if (!in) return TJournalVerdict::Damaged;
    TWalContents wal = ReadWal(in);
    if (!wal.Valid) return TJournalVerdict::Damaged;
    if (!wal.Committed) return TJournalVerdict::Ours;
    return wal;
}

TJournalVerdict JudgeOnce(const fs::path& file) {
    const auto log = CommittedLog(file);
    if (const auto* verdict = std::get_if<TJournalVerdict>(&log)) return *verdict;
    const TWalContents& wal = std::get<TWalContents>(log);

    std::uint32_t identity = 0;
    if (const auto db = ReadBytes(file, DbHeaderBytes);
        db && db->size() == DbHeaderBytes && std::memcmp(db->data(), "SQLite format 3", 16) == 0) {
        std::uint32_t pageSize = std::uint32_t{(*db)[DbPageSizeAt]} << 8 | (*db)[DbPageSizeAt + 1];
        if (pageSize == 1) pageSize = 65536;
        if (pageSize != wal.PageSize) return TJournalVerdict::Foreign;
        identity = Big32(db->data() + DbIdentityAt);
    }
    if (identity != 0 && wal.Page1Identity)
        return *wal.Page1Identity == identity ? TJournalVerdict::Ours : TJournalVerdict::Foreign;
    return IndexNamesLog(file, wal) ? TJournalVerdict::Ours : TJournalVerdict::Foreign;
}

TJournalVerdict JudgeLogOnly(const fs::path& file, std::uint32_t identity) {
    const auto log = CommittedLog(file);
    if (const auto* verdict = std::get_if<TJournalVerdict>(&log)) return *verdict;
    const TWalContents& wal = std::get<TWalContents>(log);
    if (identity == 0 || !wal.Page1Identity) return TJournalVerdict::Ours;
    return *wal.Page1Identity == identity ? TJournalVerdict::Ours : TJournalVerdict::Foreign;
}

std::string Shown(const fs::path& file) { return "«" + file.string() + "»"; }

}  // namespace

TJournalVerdict JudgeSqliteJournal(const fs::path& file) {
    TJournalVerdict verdict = JudgeOnce(file);
    // A writer that starts the log afresh changes the index before the log's
    // header: beside a running writer, a mismatch is asked again for a while.
    std::error_code ec;
    for (int tries = 0;
         verdict != TJournalVerdict::Ours && tries < 20 && fs::exists(Beside(file, "-shm"), ec);
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        verdict = JudgeOnce(file);
    }
    return verdict;
}

TJournalVerdict JudgeSqliteJournalOfOpenStore(const fs::path& file, std::uint32_t identity) {
    TJournalVerdict verdict = JudgeLogOnly(file, identity);
    for (int tries = 0; verdict != TJournalVerdict::Ours && tries < 20; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        verdict = JudgeLogOnly(file, identity);
    }
    return verdict;
}

std::uint32_t SqliteStoreIdentity(const fs::path& file) {
    const auto db = ReadBytes(file, DbHeaderBytes);
    if (!db || db->size() < DbHeaderBytes) return 0;
    return Big32(db->data() + DbIdentityAt);
}

fs::path StandInStore(const fs::path& file) {
    struct stat info {};
    std::time_t when = std::time(nullptr);
    if (::stat(Beside(file, "-wal").c_str(), &info) == 0) when = info.st_mtime;
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    fs::path name = file.stem();
    name += stamp;
    name += file.extension();
    return file.parent_path() / name;
}

std::string RefusedJournalMessage(const fs::path& file, TJournalVerdict verdict) {
    const fs::path wal = Beside(file, "-wal");
    const std::string found =
        verdict == TJournalVerdict::Damaged
            ? "Рядом с базой результатов " + Shown(file) + " лежит повреждённый журнал " +
                  Shown(wal) + ", который нельзя прочесть."
            : "Рядом с базой результатов " + Shown(file) + " лежит журнал " + Shown(wal) +
                  " другой базы (скопированный, например, с другого компьютера).";
    return found +
           " Он не применён: ни база, ни журнал не изменены. Новые результаты "
           "записываются в " +
           Shown(StandInStore(file)) +
           ". Чтобы снова работать с прежней базой, закройте программу и перенесите файл " +
           Shown(wal) + " в другую папку; результаты, записанные тем временем, смотрите в " +
           Shown(StandInStore(file)) + ".";
}

}  // namespace kvelta::results
