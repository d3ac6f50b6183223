#include "engine/prefs/SqlitePreferences.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <chrono>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cs {

namespace fs = std::filesystem;

namespace {

// "CSTR" — marks the file as a Countersteer preferences store.
constexpr int32_t kApplicationId = 0x43535452;
constexpr int32_t kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 3000;

constexpr const char* kFileName = "prefs.sqlite3";
constexpr const char* kSidecarSuffixes[] = {"-wal", "-shm", "-journal"};

constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, WITHOUT ROWID;"
    "PRAGMA application_id = 1129534546;"  // kApplicationId
    "PRAGMA user_version = 1;"             // kSchemaVersion
    "COMMIT;";
static_assert(kApplicationId == 1129534546);
static_assert(kSchemaVersion == 1);

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

std::string describe(sqlite3* db, int rc) {
    std::string text = sqlite3_errstr(rc);
    if (db != nullptr) {
        const char* msg = sqlite3_errmsg(db);
        if (msg != nullptr && text != msg) {
            text += " (";
            text += msg;
            text += ")";
        }
    }
    return text;
}

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
    throw PreferencesError(std::string(what) + ": " + describe(db, rc));
}

// File operations that fail say nothing about the save: cannot open now.
[[noreturn]] void failErrno(std::string_view what, const fs::path& p, int err) {
    throw PreferencesUnavailable(std::string(what) + " " + p.string() + ": " + std::strerror(err));
}

[[noreturn]] void failUnavailable(std::string_view what, const fs::path& p, int err) {
    throw PreferencesUnavailable(std::string(what) + " " + p.string() + ": " + std::strerror(err));
}

// Closes a connection that has no statements left; used on every path.
struct DbCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

DbHandle openConnection(const fs::path& file, int flags, int* rcOut) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    DbHandle db(raw);
    *rcOut = rc;
    if (rc == SQLITE_OK) {
        *rcOut = sqlite3_extended_result_codes(raw, 1);
        if (*rcOut == SQLITE_OK) *rcOut = sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    }
    return db;
}

// A prepared statement owned for the life of the connection.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql) {
        const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc != SQLITE_OK) fail(db, rc, std::string("cannot prepare \"") + sql + "\"");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        return *this;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// One execution of a statement: binds, steps, and resets it on exit so the
// cached statement holds no locks or bound pointers between calls.
class Run {
public:
    Run(sqlite3* db, sqlite3_stmt* stmt, std::string_view what) : db_(db), stmt_(stmt), what_(what) {}
    ~Run() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void bindText(int index, std::string_view text) {
        check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
    }
    void bindInt(int index, int64_t value) { check(sqlite3_bind_int64(stmt_, index, value)); }

    // True when a row is ready, false when done; throws on any error.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, rc, what_);
    }
    void stepToEnd() {
        while (step()) {
        }
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, rc, what_);
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    std::string_view what_;
};

// --- File helpers -----------------------------------------------------------

FileFaultHook g_fileFaultHook = nullptr;

// Runs one file operation under the test hook; returns its result, with
// errno set on failure.
template <class Op>
int hooked(const char* operation, const fs::path& p, Op&& op) {
    if (g_fileFaultHook) {
        if (const int err = g_fileFaultHook(operation, p.c_str(), false)) {
            errno = err;
            return -1;
        }
    }
    const int rc = op();
    const int err = errno;
    if (g_fileFaultHook) {
        if (const int late = g_fileFaultHook(operation, p.c_str(), true)) {
            errno = late;
            return -1;
        }
    }
    errno = err;
    return rc;
}

void fsyncPath(const fs::path& p, bool directory) {
    const int fd = ::open(p.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        failErrno("cannot open for sync", p, err);
    }
    const int rc = hooked("sync", p, [&] { return ::fsync(fd); });
    const int err = errno;
    ::close(fd);
    if (rc != 0) failErrno("cannot sync", p, err);
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(p, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw PreferencesUnavailable("cannot inspect " + p.string() + ": " + ec.message());
    }
    return exists;
}

void renamePath(const fs::path& from, const fs::path& to) {
    if (hooked("rename", from, [&] { return ::rename(from.c_str(), to.c_str()); }) != 0) {
        const int err = errno;
        failErrno("cannot move " + from.string() + " to", to, err);
    }
}

void removeIfExists(const fs::path& p) {
    if (hooked("unlink", p, [&] { return ::unlink(p.c_str()); }) != 0 && errno != ENOENT) {
        const int err = errno;
        failErrno("cannot remove", p, err);
    }
}

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// A name for a damaged store that no earlier set-aside (or its sidecars) holds.
fs::path setAsideName(const fs::path& file) {
    const fs::path stem = withSuffix(file, ".corrupt-" + utcTimestamp());
    fs::path target = stem;
    auto taken = [](const fs::path& candidate) {
        if (pathExists(candidate)) return true;
        for (const char* suffix : kSidecarSuffixes) {
            if (pathExists(withSuffix(candidate, suffix))) return true;
        }
        return false;
    };
    for (int n = 2; taken(target); ++n) {
        target = stem;
        target += "-";
        target += std::to_string(n);
    }
    return target;
}

// Gives a file a second name. Hard links keep the damaged file in place
// until its replacement is installed; where the file system has none, the
// file is moved instead (a missing store then restores the backup).
void keepAs(const fs::path& from, const fs::path& to) {
    if (hooked("link", from, [&] { return ::link(from.c_str(), to.c_str()); }) == 0) return;
    const int err = errno;
    if (err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK) {
        renamePath(from, to);
        return;
    }
    failErrno("cannot keep " + from.string() + " as", to, err);
}

// The set-aside name that already holds this very file (same inode): proof
// that an earlier start found it damaged and was stopped before replacing it.
std::optional<fs::path> earlierSetAsideOf(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || st.st_nlink < 2) return std::nullopt;
    const std::string prefix = file.filename().string() + ".corrupt-";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        struct stat other {};
        if (::stat(entry.path().c_str(), &other) == 0 && other.st_ino == st.st_ino && other.st_dev == st.st_dev) {
            return entry.path();
        }
    }
    return std::nullopt;
}

// Copies a file and syncs the copy; the source is only read.
void copySynced(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) failErrno("cannot read", from, errno);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        failErrno("cannot create", to, err);
    }
    char buf[1 << 15];
    int err = 0;
    const char* failed = nullptr;
    for (;;) {
        const ssize_t got = ::read(in, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            err = errno;
            failed = "cannot read";
            break;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = hooked("copy", to, [&] {
                return static_cast<int>(::write(out, buf + done, static_cast<size_t>(got - done)));
            });
            if (put < 0) {
                if (errno == EINTR) continue;
                err = errno;
                failed = "cannot write";
                break;
            }
            done += put;
        }
        if (failed) break;
    }
    if (!failed && hooked("sync", to, [&] { return ::fsync(out); }) != 0) {
        err = errno;
        failed = "cannot sync";
    }
    ::close(in);
    if (::close(out) != 0 && !failed) {
        err = errno;
        failed = "cannot write";
    }
    if (failed) {
        ::unlink(to.c_str());
        failErrno(failed, failed[7] == 'r' ? from : to, err);
    }
}

// --- Checking a file --------------------------------------------------------

// Only these result codes are evidence that the file itself is bad; every
// other failure (I/O error, full disk, read-only, busy, locked, out of
// memory) says nothing about the file and means "cannot open now".
bool isDamageEvidence(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

[[noreturn]] void unavailable(sqlite3* db, int rc, std::string_view what) {
    throw PreferencesUnavailable(std::string(what) + ": " + describe(db, rc));
}

// Runs a one-row query. Returns the problem, if any, as text; environment
// errors throw, since they say nothing about the file.
template <class OnRow>
std::optional<std::string> queryRow(sqlite3* db, const char* sql, const fs::path& file, OnRow&& onRow) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) return onRow(raw);
        if (rc == SQLITE_DONE) return onRow(nullptr);
    }
    if (!isDamageEvidence(rc)) unavailable(db, rc, "cannot check " + file.string());
    if ((rc & 0xff) == SQLITE_NOTADB) return "not an SQLite database";
    return "corrupt: " + describe(db, rc);
}

// Checks that file is a sound store of ours. Returns what is wrong, or
// nothing when it is fine.
std::optional<std::string> inspect(const fs::path& file, int openFlags) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) throw PreferencesUnavailable("cannot inspect " + file.string() + ": " + ec.message());
    if (size == 0) return "the file is empty";
    // Checked by hand first: SQLite, given a file that is no database at all,
    // would still rebuild its -shm beside it.
    {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) failUnavailable("cannot open", file, errno);
        char header[16] = {};
        const ssize_t got = ::pread(fd, header, sizeof header, 0);
        const int err = errno;
        ::close(fd);
        if (got < 0) failUnavailable("cannot read", file, err);
        if (size < 100 || got < 16 || std::memcmp(header, "SQLite format 3", 16) != 0) return "not an SQLite database";
    }

    int rc = SQLITE_OK;
    DbHandle db = openConnection(file, openFlags, &rc);
    if (rc != SQLITE_OK) {
        if (!isDamageEvidence(rc)) unavailable(db.get(), rc, "cannot open " + file.string());
        return "cannot be opened: " + describe(db.get(), rc);
    }

    auto expectInt = [](const char* name, int64_t expected) {
        return [name, expected](sqlite3_stmt* row) -> std::optional<std::string> {
            const int64_t got = row ? sqlite3_column_int64(row, 0) : 0;
            if (got == expected) return std::nullopt;
            return std::string(name) + " is " + std::to_string(got) + ", not ours (" + std::to_string(expected) +
                   ")";
        };
    };
    if (auto problem = queryRow(db.get(), "PRAGMA application_id", file, expectInt("application_id", kApplicationId)))
        return problem;
    int64_t version = 0;
    queryRow(db.get(), "PRAGMA user_version", file, [&](sqlite3_stmt* row) -> std::optional<std::string> {
        version = row ? sqlite3_column_int64(row, 0) : 0;
        return std::nullopt;
    });
    if (version > kSchemaVersion) {
        throw PreferencesUnavailable(file.string() + " was written by a newer version of the game (layout " +
                                     std::to_string(version) + ")");
    }
    if (version != kSchemaVersion) return "user_version is " + std::to_string(version) + ", not ours (1)";
    auto problem = queryRow(
        db.get(), "SELECT ncol, wr, strict FROM pragma_table_list WHERE schema = 'main' AND name = 'prefs' AND type = 'table'",
        file, [](sqlite3_stmt* row) -> std::optional<std::string> {
            if (row == nullptr) return "holds no prefs table";
            if (sqlite3_column_int(row, 0) != 2 || sqlite3_column_int(row, 1) != 1 || sqlite3_column_int(row, 2) != 1)
                return "its prefs table has the wrong shape";
            return std::nullopt;
        });
    if (problem) return problem;
    return queryRow(db.get(), "PRAGMA quick_check", file, [](sqlite3_stmt* row) -> std::optional<std::string> {
        const auto* text = row ? reinterpret_cast<const char*>(sqlite3_column_text(row, 0)) : nullptr;
        if (text != nullptr && std::strcmp(text, "ok") == 0) return std::nullopt;
        return std::string("fails quick_check: ") + (text ? text : "no result");
    });
}

// --- Installing a fresh file ------------------------------------------------

fs::path stagingPath(const fs::path& file) { return withSuffix(file, ".new"); }

void removeStaging(const fs::path& staging) {
    removeIfExists(staging);
    for (const char* suffix : kSidecarSuffixes) removeIfExists(withSuffix(staging, suffix));
}

// Builds a new empty store at the staging path, already in WAL mode, so
// that installing it needs no further write to its header.
void buildNewStore(const fs::path& staging) {
    removeStaging(staging);
    {
        int rc = SQLITE_OK;
        DbHandle db = openConnection(staging, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &rc);
        if (rc != SQLITE_OK) unavailable(db.get(), rc, "cannot create " + staging.string());
        rc = sqlite3_exec(db.get(), "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) unavailable(db.get(), rc, "cannot set up " + staging.string());
        rc = sqlite3_exec(db.get(), kCreateSchema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) unavailable(db.get(), rc, "cannot create the table in " + staging.string());
        rc = sqlite3_exec(db.get(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) unavailable(db.get(), rc, "cannot set up " + staging.string());
        rc = sqlite3_close(db.release());
        if (rc != SQLITE_OK) unavailable(nullptr, rc, "cannot close " + staging.string());
    }
    // A clean close checkpoints and leaves no sidecars worth keeping.
    for (const char* suffix : kSidecarSuffixes) removeIfExists(withSuffix(staging, suffix));
    fsyncPath(staging, false);
}

// The backup generations, latest first.
std::vector<fs::path> backupGenerations(const fs::path& file) {
    return {withSuffix(file, ".bak"), withSuffix(file, ".bak.1")};
}

int64_t progressOfFile(const fs::path& file, const ProgressMeasure& progress) {
    if (!progress) return 0;
    auto snapshot = readStoreSnapshot(file);
    if (!snapshot) return std::numeric_limits<int64_t>::min();
    try {
        return progress(*snapshot);
    } catch (const std::exception&) {
        return std::numeric_limits<int64_t>::min();
    }
}

struct ChosenBackup {
    fs::path from;     // the generation restored; empty when none was usable
    std::string why;   // why none was, for the report
};

// Copies every backup generation beside the store, checks each copy, and
// leaves the good one with the most progress (the latest on a tie) at the
// staging path, synced. The backups themselves are only read.
ChosenBackup prepareBestBackup(const fs::path& file, const fs::path& staging, const ProgressMeasure& progress) {
    ChosenBackup chosen;
    int64_t best = std::numeric_limits<int64_t>::min();
    const fs::path candidate = withSuffix(file, ".new-candidate");
    removeStaging(staging);
    std::vector<std::string> reasons;
    for (const fs::path& backup : backupGenerations(file)) {
        if (!pathExists(backup)) {
            reasons.push_back(backup.filename().string() + ": none");
            continue;
        }
        removeStaging(candidate);
        copySynced(backup, candidate);
        // The copy is ours to open read-write: the backup itself stays untouched.
        if (auto problem = inspect(candidate, SQLITE_OPEN_READWRITE)) {
            removeStaging(candidate);
            reasons.push_back(backup.filename().string() + " " + *problem);
            continue;
        }
        for (const char* suffix : kSidecarSuffixes) removeIfExists(withSuffix(candidate, suffix));
        const int64_t score = progressOfFile(candidate, progress);
        if (chosen.from.empty() || score > best) {
            best = score;
            chosen.from = backup;
            renamePath(candidate, staging);
        } else {
            removeStaging(candidate);
        }
    }
    if (chosen.from.empty()) {
        chosen.why = "no usable backup";
        for (const std::string& r : reasons) chosen.why += "; " + r;
    } else {
        fsyncPath(staging, false);
    }
    return chosen;
}

// Replaces the store by the synced staging file. The damaged file (if any)
// already has its set-aside name; its sidecars are moved to that name too
// first, so a stale WAL can never be replayed onto the replacement.
void installReplacement(const fs::path& staging, const fs::path& file, const fs::path& aside) {
    for (const char* suffix : kSidecarSuffixes) {
        const fs::path sidecar = withSuffix(file, suffix);
        if (!pathExists(sidecar)) continue;
        if (!aside.empty() && !pathExists(withSuffix(aside, suffix))) {
            renamePath(sidecar, withSuffix(aside, suffix));
        } else {
            removeIfExists(sidecar);  // already kept under the set-aside name
        }
    }
    renamePath(staging, file);
    fsyncPath(file.parent_path(), true);
}

int commitHook(void* flag) {
    auto* failNext = static_cast<bool*>(flag);
    return std::exchange(*failNext, false) ? 1 : 0;
}

}  // namespace

// --- The open connection ----------------------------------------------------

struct SqlitePreferences::Impl {
    fs::path file;
    DbHandle db;  // declared before the statements, so it closes after they are finalized
    Statement get, put, remove, removeAll, count;
    Statement begin, commit, rollback, savepoint, release, rollbackTo;
    // Set when a write inside a Transaction failed, or a nested rollback did:
    // the open transaction cannot commit any more and must be left.
    bool doomed = false;
    bool failNextCommit = false;

    int maxPageCount = 0;  // test cap, kept across reconnects; 0 for none

    explicit Impl(fs::path path) : file(std::move(path)) { connect(); }

    void connect() {
        int rc = SQLITE_OK;
        db = openConnection(file, SQLITE_OPEN_READWRITE, &rc);
        if (rc != SQLITE_OK) unavailable(db.get(), rc, "cannot open " + file.string());
        // SQLite quietly opens a write-protected file read-only.
        if (sqlite3_db_readonly(db.get(), "main") == 1) {
            throw PreferencesUnavailable("cannot open " + file.string() + ": the file is read-only");
        }
        try {
            setJournalMode();
            exec("PRAGMA synchronous = FULL");
            if (maxPageCount > 0) exec(("PRAGMA max_page_count = " + std::to_string(maxPageCount)).c_str());
            get = Statement(db.get(), "SELECT value FROM prefs WHERE key = ?1");
            put = Statement(db.get(), "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
            remove = Statement(db.get(), "DELETE FROM prefs WHERE key = ?1");
            removeAll = Statement(db.get(), "DELETE FROM prefs");
            count = Statement(db.get(), "SELECT count(*) FROM prefs");
            begin = Statement(db.get(), "BEGIN IMMEDIATE");
            commit = Statement(db.get(), "COMMIT");
            rollback = Statement(db.get(), "ROLLBACK");
            savepoint = Statement(db.get(), "SAVEPOINT scope");
            release = Statement(db.get(), "RELEASE scope");
            rollbackTo = Statement(db.get(), "ROLLBACK TO scope");
        } catch (const PreferencesUnavailable&) {
            throw;
        } catch (const PreferencesError& e) {
            throw PreferencesUnavailable(e.what());
        }
    }

    // After a failed commit: a failed sync may have left the commit in the
    // WAL, where this connection no longer sees it but the next open would.
    // Closing and opening again settles it now, as a restart would, so the
    // game's next reads show what the store really holds.
    void reconnect() noexcept {
        get = Statement();
        put = Statement();
        remove = Statement();
        removeAll = Statement();
        count = Statement();
        begin = Statement();
        commit = Statement();
        rollback = Statement();
        savepoint = Statement();
        release = Statement();
        rollbackTo = Statement();
        db.reset();
        doomed = false;
        try {
            connect();
        } catch (const std::exception&) {
            // Left closed: every later call says the store is not open.
            get = Statement();
            db.reset();
        }
    }

    sqlite3* handle(std::string_view what) {
        if (!db) throw PreferencesUnavailable(std::string(what) + ": the save is not open (an earlier write failed)");
        return db.get();
    }

    void exec(const char* sql) {
        const int rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(db.get(), rc, std::string("\"") + sql + "\" failed on " + file.string());
    }

    void setJournalMode() {
        Statement mode(db.get(), "PRAGMA journal_mode = WAL");
        Run run(db.get(), mode.get(), "cannot set journal_mode");
        const bool row = run.step();
        const auto* text = row ? reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)) : nullptr;
        if (text == nullptr || std::strcmp(text, "wal") != 0) {
            throw PreferencesError("cannot use WAL journal mode for " + file.string());
        }
    }

    void run(Statement& st, std::string_view what) {
        Run r(db.get(), st.get(), what);
        r.stepToEnd();
    }

    // Runs a write. Outside a scope SQLite commits it on its own. Inside one,
    // a failure dooms the transaction (SQLite may have rolled it back already,
    // and a scope must not commit with one of its writes missing).
    template <class Bind>
    void write(Statement& st, bool inScope, std::string_view what, Bind&& bind) {
        handle(what);
        checkState(inScope, what);
        try {
            Run r(db.get(), st.get(), what);
            bind(r);
            r.stepToEnd();
        } catch (...) {
            if (inScope) {
                doomed = true;
            } else {
                reconnect();  // the write committed on its own, or tried to
            }
            throw;
        }
    }

    // Refuses to run a statement in a doomed scope, where it could not commit,
    // or outside any scope while a transaction is somehow still open, where
    // it would not commit on its own.
    void checkState(bool inScope, std::string_view what) {
        const bool inTransaction = sqlite3_get_autocommit(db.get()) == 0;
        if (inScope && (doomed || !inTransaction)) {
            doomed = true;
            throw PreferencesError(std::string(what) + ": an earlier failure in this Transaction means it cannot commit");
        }
        if (!inScope && inTransaction && (!tryRun(rollback) || sqlite3_get_autocommit(db.get()) == 0)) {
            throw PreferencesError(std::string(what) + ": a transaction was left open and cannot be rolled back");
        }
    }

    // Looks up a key; calls onValue with the row's statement when present.
    template <class OnValue>
    auto read(const std::string& key, OnValue&& onValue) {
        Run r(handle("cannot read a preference"), get.get(), "cannot read a preference");
        r.bindText(1, key);
        const bool found = r.step();
        return onValue(found ? get.get() : nullptr);
    }

    // Runs a statement that must not fail for the rollback to be clean.
    bool tryRun(Statement& st) noexcept {
        sqlite3_stmt* s = st.get();
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }
};

SqlitePreferences::SqlitePreferences(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SqlitePreferences::~SqlitePreferences() = default;

bool SqlitePreferences::hasKey(const std::string& key) {
    return impl_->read(key, [](sqlite3_stmt* row) { return row != nullptr; });
}

std::string SqlitePreferences::getString(const std::string& key, const std::string& fallback) {
    return impl_->read(key, [&](sqlite3_stmt* row) {
        if (row == nullptr || sqlite3_column_type(row, 0) != SQLITE_TEXT) return fallback;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row, 0)));
    });
}

int32_t SqlitePreferences::getInt(const std::string& key, int32_t fallback) {
    return impl_->read(key, [&](sqlite3_stmt* row) {
        if (row == nullptr || sqlite3_column_type(row, 0) != SQLITE_INTEGER) return fallback;
        const int64_t value = sqlite3_column_int64(row, 0);
        // Only 32-bit values are ever written; anything wider is not one of ours.
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return fallback;
        return static_cast<int32_t>(value);
    });
}

void SqlitePreferences::setString(const std::string& key, const std::string& value) {
    impl_->write(impl_->put, scopeDepth_ > 0, "cannot write a preference", [&](Run& r) {
        r.bindText(1, key);
        r.bindText(2, value);
    });
}

void SqlitePreferences::setInt(const std::string& key, int32_t value) {
    impl_->write(impl_->put, scopeDepth_ > 0, "cannot write a preference", [&](Run& r) {
        r.bindText(1, key);
        r.bindInt(2, value);
    });
}

void SqlitePreferences::deleteKey(const std::string& key) {
    impl_->write(impl_->remove, scopeDepth_ > 0, "cannot delete a preference", [&](Run& r) { r.bindText(1, key); });
}

void SqlitePreferences::deleteAll() {
    impl_->write(impl_->removeAll, scopeDepth_ > 0, "cannot delete all preferences", [](Run&) {});
}

std::size_t SqlitePreferences::keyCount() {
    Run r(impl_->handle("cannot count preferences"), impl_->count.get(), "cannot count preferences");
    if (!r.step()) return 0;
    return static_cast<std::size_t>(sqlite3_column_int64(impl_->count.get(), 0));
}

void SqlitePreferences::beginScope(int depth) {
    impl_->handle("cannot begin a transaction");
    if (depth == 1) {
        impl_->doomed = false;
        impl_->run(impl_->begin, "cannot begin a transaction");
        return;
    }
    // A savepoint opened with no transaction would start one of its own.
    impl_->checkState(true, "cannot open a nested scope");
    impl_->run(impl_->savepoint, "cannot open a nested scope");
}

void SqlitePreferences::commitScope(int depth) {
    impl_->handle("cannot commit preferences");
    impl_->checkState(true, "cannot commit preferences");
    if (depth == 1) {
        try {
            impl_->run(impl_->commit, "cannot commit preferences");
        } catch (...) {
            // SQLite may keep the transaction open after a failed COMMIT;
            // roll it back, then settle what the store holds.
            if (impl_->db && sqlite3_get_autocommit(impl_->db.get()) == 0) impl_->tryRun(impl_->rollback);
            impl_->reconnect();
            throw;
        }
    } else {
        impl_->run(impl_->release, "cannot release a nested scope");
    }
}

void SqlitePreferences::rollbackScope(int depth) noexcept {
    sqlite3* db = impl_->db.get();
    if (db == nullptr) return;
    if (depth == 1) {
        if (sqlite3_get_autocommit(db) == 0) impl_->tryRun(impl_->rollback);
        impl_->doomed = false;
        return;
    }
    if (impl_->doomed) return;  // the outer rollback will finish the job
    if (sqlite3_get_autocommit(db) != 0) {
        impl_->doomed = true;  // the transaction is already gone
        return;
    }
    // If the savepoint cannot be undone, the whole transaction must not commit.
    if (!impl_->tryRun(impl_->rollbackTo) || !impl_->tryRun(impl_->release)) impl_->doomed = true;
}

void SqlitePreferences::writeBackup(const ProgressMeasure& progress, bool startedOver) {
    if (scopeDepth_ > 0) throw PreferencesError("cannot write a backup inside a Transaction");
    const std::vector<fs::path> generations = backupGenerations(impl_->file);
    const fs::path& backup = generations[0];
    const fs::path& older = generations[1];
    const fs::path staging = withSuffix(impl_->file, ".bak.new");
    removeIfExists(staging);
    try {
        {
            sqlite3* db = impl_->handle("cannot write the backup");
            Statement vacuum(db, "VACUUM INTO ?1");
            Run r(db, vacuum.get(), "cannot write the backup");
            const std::string name = staging.string();
            r.bindText(1, name);
            r.stepToEnd();
        }
        fsyncPath(staging, false);
        // A lesser save never takes the place of a better backup: that one
        // moves to the older generation, unless the older one is better still.
        if (progress && !startedOver && pathExists(backup)) {
            const int64_t now = progressOfFile(staging, progress);
            const int64_t latest = progressOfFile(backup, progress);
            if (now < latest && latest > progressOfFile(older, progress)) renamePath(backup, older);
        }
        renamePath(staging, backup);
        if (startedOver) removeIfExists(older);
    } catch (...) {
        ::unlink(staging.c_str());  // the old backup, if any, is still in place
        throw;
    }
    fsyncPath(backup.parent_path(), true);
}

bool SqlitePreferences::quickCheck() {
    try {
        sqlite3* db = impl_->handle("cannot run quick_check");
        Statement check(db, "PRAGMA quick_check");
        Run r(db, check.get(), "cannot run quick_check");
        if (!r.step()) return false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        return text != nullptr && std::strcmp(text, "ok") == 0;
    } catch (const PreferencesError&) {
        return false;  // a check that cannot run has not passed
    }
}

const fs::path& SqlitePreferences::path() const { return impl_->file; }

void SqlitePreferences::setMaxPageCountForTest(int pages) {
    impl_->maxPageCount = pages;
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(pages);
    impl_->exec(sql.c_str());
}

void SqlitePreferences::failNextCommitForTest() {
    impl_->failNextCommit = true;
    sqlite3_commit_hook(impl_->handle("cannot arm a commit failure"), commitHook, &impl_->failNextCommit);
}

// --- Opening ----------------------------------------------------------------

namespace {

// Checks the store, trying again a few times when the check itself cannot
// run: a passing I/O error or a busy moment is no reason to give up.
std::optional<std::string> inspectStore(const fs::path& file) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            // Read-write, so that SQLite itself rolls back a leftover journal
            // or replays its WAL before the check looks at the pages.
            return inspect(file, SQLITE_OPEN_READWRITE);
        } catch (const PreferencesUnavailable&) {
            if (attempt == kAttempts) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
        }
    }
}

// Replaces a damaged store, step by step so that an interrupted recovery is
// finished by the next start and nothing is lost on the way.
void recover(const fs::path& file, std::optional<fs::path> aside, const ProgressMeasure& progress, OpenReport& rep) {
    const fs::path staging = stagingPath(file);
    // 1. The replacement: the best backup, or a new store, synced.
    ChosenBackup chosen = prepareBestBackup(file, staging, progress);
    if (chosen.from.empty()) buildNewStore(staging);
    // 2. The damaged file gets its set-aside name beside its own.
    if (!aside) {
        aside = setAsideName(file);
        keepAs(file, *aside);
        for (const char* suffix : kSidecarSuffixes) {
            const fs::path sidecar = withSuffix(file, suffix);
            if (pathExists(sidecar)) keepAs(sidecar, withSuffix(*aside, suffix));
        }
        fsyncPath(file.parent_path(), true);
    }
    // 3. The replacement takes the store's name.
    installReplacement(staging, file, *aside);
    rep.setAsidePath = *aside;
    rep.restoredFrom = chosen.from;
    if (chosen.from.empty()) {
        rep.outcome = OpenOutcome::StartedNew;
        rep.detail += "; " + chosen.why;
    } else {
        rep.outcome = OpenOutcome::RestoredFromBackup;
    }
}

}  // namespace

std::unique_ptr<SqlitePreferences> openSqlitePreferences(const fs::path& dir, OpenReport* report,
                                                        const ProgressMeasure& progress) {
    OpenReport local;
    OpenReport& rep = report ? *report : local;
    rep = OpenReport{};

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        throw PreferencesError("cannot use data directory " + dir.string() + ": " +
                               (ec ? ec.message() : std::string("not a directory")));
    }

    const fs::path file = dir / kFileName;
    if (auto earlier = earlierSetAsideOf(file)) {
        rep.detail = "an earlier start found the save damaged and was stopped while replacing it";
        recover(file, earlier, progress, rep);
    } else if (pathExists(file)) {
        if (auto problem = inspectStore(file)) {
            rep.detail = *problem;
            recover(file, std::nullopt, progress, rep);
        } else {
            rep.outcome = OpenOutcome::Opened;
        }
    } else {
        // Sidecars without their database would be replayed onto another one.
        for (const char* suffix : kSidecarSuffixes) {
            if (pathExists(withSuffix(file, suffix))) {
                const fs::path aside = setAsideName(file);
                for (const char* s : kSidecarSuffixes) {
                    if (pathExists(withSuffix(file, s))) renamePath(withSuffix(file, s), withSuffix(aside, s));
                }
                fsyncPath(dir, true);
                rep.setAsidePath = aside;
                rep.detail = "found journal files without their database";
                break;
            }
        }
        const fs::path staging = stagingPath(file);
        ChosenBackup chosen = prepareBestBackup(file, staging, progress);
        if (chosen.from.empty()) {
            buildNewStore(staging);
            rep.outcome = OpenOutcome::Created;
        } else {
            rep.outcome = OpenOutcome::RestoredMissing;
            rep.restoredFrom = chosen.from;
            if (!rep.detail.empty()) rep.detail += "; ";
            rep.detail += "the save file was missing";
        }
        installReplacement(staging, file, {});
    }
    return std::unique_ptr<SqlitePreferences>(new SqlitePreferences(std::make_unique<SqlitePreferences::Impl>(file)));
}

void setFileFaultHookForTest(FileFaultHook hook) { g_fileFaultHook = hook; }

std::unique_ptr<Preferences> readStoreSnapshot(const fs::path& file) {
    // immutable=1: no locks, no journal or WAL files; the file is only read.
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        if (c == '?' || c == '#' || c == '%' || c < 0x20 || c >= 0x7f) {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", c);
            uri += esc;
        } else {
            uri += static_cast<char>(c);
        }
    }
    uri += "?immutable=1";
    int rc = SQLITE_OK;
    DbHandle db = openConnection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &rc);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM prefs", -1, &raw, nullptr) != SQLITE_OK) return nullptr;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    auto out = makeMemoryPreferences();
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        if (k == nullptr) continue;
        const std::string key(k, static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
        if (sqlite3_column_type(raw, 1) == SQLITE_INTEGER) {
            const int64_t v = sqlite3_column_int64(raw, 1);
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
                out->setInt(key, static_cast<int32_t>(v));
        } else if (sqlite3_column_type(raw, 1) == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
            out->setString(key, std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(raw, 1))));
        }
    }
    if (rc != SQLITE_DONE) return nullptr;
    return out;
}

// --- InstanceLock -----------------------------------------------------------

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw PreferencesError("cannot use data directory " + dir.string() + ": " + ec.message());
    const fs::path lockPath = dir / "instance.lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) failErrno("cannot open", lockPath, errno);
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return nullptr;
        failErrno("cannot lock", lockPath, err);
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
}

}  // namespace cs
