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
#include <unistd.h>
#include <utility>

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

[[noreturn]] void failErrno(std::string_view what, const fs::path& p, int err) {
    throw PreferencesError(std::string(what) + " " + p.string() + ": " + std::strerror(err));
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

void fsyncPath(const fs::path& p, bool directory) {
    const int fd = ::open(p.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        failErrno("cannot open for sync", p, err);
    }
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) failErrno("cannot sync", p, err);
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(p, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw PreferencesError("cannot inspect " + p.string() + ": " + ec.message());
    }
    return exists;
}

void renamePath(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        failErrno("cannot move " + from.string() + " to", to, err);
    }
}

void removeIfExists(const fs::path& p) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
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

// Moves the store file and its sidecars to prefs.sqlite3.corrupt-<timestamp>
// (with the same sidecar suffixes), never overwriting an earlier set-aside.
// The sidecars go first so that a stale -wal can never be replayed onto a
// new store if this is interrupted.
fs::path moveAside(const fs::path& file) {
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

    for (const char* suffix : kSidecarSuffixes) {
        const fs::path sidecar = withSuffix(file, suffix);
        if (pathExists(sidecar)) renamePath(sidecar, withSuffix(target, suffix));
    }
    if (pathExists(file)) renamePath(file, target);
    fsyncPath(file.parent_path(), true);
    return target;
}

// --- Checking a file --------------------------------------------------------

// Result codes that say "cannot look right now", not "the file is bad".
bool isEnvironmentError(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return true;
        default:
            return false;
    }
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
    if (isEnvironmentError(rc)) fail(db, rc, "cannot check " + file.string());
    if ((rc & 0xff) == SQLITE_NOTADB) return "not an SQLite database";
    return "unreadable: " + describe(db, rc);
}

// Checks that file is a sound store of ours. Returns what is wrong, or
// nothing when it is fine.
std::optional<std::string> inspect(const fs::path& file, int openFlags) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) throw PreferencesError("cannot inspect " + file.string() + ": " + ec.message());
    if (size == 0) return "the file is empty";
    // Checked by hand first: SQLite, given a file that is no database at all,
    // would still rebuild its -shm beside it.
    {
        char header[16] = {};
        std::ifstream in(file, std::ios::binary);
        in.read(header, sizeof header);
        if (!in && !in.eof()) throw PreferencesError("cannot read " + file.string());
        if (size < 100 || std::memcmp(header, "SQLite format 3", 16) != 0) return "not an SQLite database";
    }

    int rc = SQLITE_OK;
    DbHandle db = openConnection(file, openFlags, &rc);
    if (rc != SQLITE_OK) {
        if (isEnvironmentError(rc)) fail(db.get(), rc, "cannot open " + file.string());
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
    if (auto problem = queryRow(db.get(), "PRAGMA user_version", file, expectInt("user_version", kSchemaVersion)))
        return problem;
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

// Puts a fully written, synced staging file in place of the store.
void installStaging(const fs::path& staging, const fs::path& file) {
    fsyncPath(staging, false);
    renamePath(staging, file);
    fsyncPath(file.parent_path(), true);
}

// Builds a new empty store beside the real path and renames it into place,
// so a crash never leaves a half-made store behind.
void createNewStore(const fs::path& file) {
    const fs::path staging = stagingPath(file);
    removeStaging(staging);
    {
        int rc = SQLITE_OK;
        DbHandle db = openConnection(staging, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &rc);
        if (rc != SQLITE_OK) fail(db.get(), rc, "cannot create " + staging.string());
        rc = sqlite3_exec(db.get(), "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(db.get(), rc, "cannot set up " + staging.string());
        rc = sqlite3_exec(db.get(), kCreateSchema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) fail(db.get(), rc, "cannot create the table in " + staging.string());
        rc = sqlite3_close(db.release());
        if (rc != SQLITE_OK) fail(nullptr, rc, "cannot close " + staging.string());
    }
    installStaging(staging, file);
}

// Copies the backup beside the store, checks the copy and installs it.
// Returns why the backup was not usable, or nothing when it was restored.
std::optional<std::string> restoreBackup(const fs::path& file) {
    const fs::path backup = withSuffix(file, ".bak");
    if (!pathExists(backup)) return "no backup";
    const fs::path staging = stagingPath(file);
    removeStaging(staging);
    std::error_code ec;
    fs::copy_file(backup, staging, fs::copy_options::overwrite_existing, ec);
    if (ec) throw PreferencesError("cannot copy " + backup.string() + ": " + ec.message());
    // The copy is ours to open read-write: the backup itself stays untouched.
    if (auto problem = inspect(staging, SQLITE_OPEN_READWRITE)) {
        removeStaging(staging);
        return "backup " + *problem;
    }
    // A clean close leaves no sidecars; any left hold nothing of the backup.
    for (const char* suffix : kSidecarSuffixes) removeIfExists(withSuffix(staging, suffix));
    installStaging(staging, file);
    return std::nullopt;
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

    explicit Impl(fs::path path) : file(std::move(path)) {
        int rc = SQLITE_OK;
        db = openConnection(file, SQLITE_OPEN_READWRITE, &rc);
        if (rc != SQLITE_OK) fail(db.get(), rc, "cannot open " + file.string());
        setJournalMode();
        exec("PRAGMA synchronous = FULL");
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
        checkState(inScope, what);
        Run r(db.get(), st.get(), what);
        bind(r);
        try {
            r.stepToEnd();
        } catch (...) {
            if (inScope) doomed = true;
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
        Run r(db.get(), get.get(), "cannot read a preference");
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
    Run r(impl_->db.get(), impl_->count.get(), "cannot count preferences");
    if (!r.step()) return 0;
    return static_cast<std::size_t>(sqlite3_column_int64(impl_->count.get(), 0));
}

void SqlitePreferences::beginScope(int depth) {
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
    impl_->checkState(true, "cannot commit preferences");
    if (depth == 1) {
        impl_->run(impl_->commit, "cannot commit preferences");
    } else {
        impl_->run(impl_->release, "cannot release a nested scope");
    }
}

void SqlitePreferences::rollbackScope(int depth) noexcept {
    sqlite3* db = impl_->db.get();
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

void SqlitePreferences::writeBackup() {
    if (scopeDepth_ > 0) throw PreferencesError("cannot write a backup inside a Transaction");
    const fs::path backup = withSuffix(impl_->file, ".bak");
    const fs::path staging = withSuffix(impl_->file, ".bak.new");
    removeIfExists(staging);
    try {
        {
            Statement vacuum(impl_->db.get(), "VACUUM INTO ?1");
            Run r(impl_->db.get(), vacuum.get(), "cannot write the backup");
            const std::string name = staging.string();
            r.bindText(1, name);
            r.stepToEnd();
        }
        fsyncPath(staging, false);
        renamePath(staging, backup);
    } catch (...) {
        ::unlink(staging.c_str());  // the old backup, if any, is still in place
        throw;
    }
    fsyncPath(backup.parent_path(), true);
}

bool SqlitePreferences::quickCheck() {
    try {
        Statement check(impl_->db.get(), "PRAGMA quick_check");
        Run r(impl_->db.get(), check.get(), "cannot run quick_check");
        if (!r.step()) return false;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        return text != nullptr && std::strcmp(text, "ok") == 0;
    } catch (const PreferencesError&) {
        return false;  // a check that cannot run has not passed
    }
}

const fs::path& SqlitePreferences::path() const { return impl_->file; }

void SqlitePreferences::setMaxPageCountForTest(int pages) {
    const std::string sql = "PRAGMA max_page_count = " + std::to_string(pages);
    impl_->exec(sql.c_str());
}

void SqlitePreferences::failNextCommitForTest() {
    impl_->failNextCommit = true;
    sqlite3_commit_hook(impl_->db.get(), commitHook, &impl_->failNextCommit);
}

// --- Opening ----------------------------------------------------------------

std::unique_ptr<SqlitePreferences> openSqlitePreferences(const fs::path& dir, OpenReport* report) {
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
    if (pathExists(file)) {
        // Read-only, so the check cannot change the database or its WAL.
        if (auto problem = inspect(file, SQLITE_OPEN_READONLY)) {
            rep.detail = *problem;
            rep.setAsidePath = moveAside(file);
            if (auto why = restoreBackup(file)) {
                createNewStore(file);
                rep.outcome = OpenOutcome::StartedNew;
                rep.detail += "; " + *why;
            } else {
                rep.outcome = OpenOutcome::RestoredFromBackup;
            }
        } else {
            rep.outcome = OpenOutcome::Opened;
        }
    } else {
        // Sidecars without their database would be replayed onto the new one.
        for (const char* suffix : kSidecarSuffixes) {
            if (pathExists(withSuffix(file, suffix))) {
                rep.setAsidePath = moveAside(file);
                rep.detail = "found journal files without their database";
                break;
            }
        }
        createNewStore(file);
        rep.outcome = OpenOutcome::Created;
    }
    return std::unique_ptr<SqlitePreferences>(new SqlitePreferences(std::make_unique<SqlitePreferences::Impl>(file)));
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
