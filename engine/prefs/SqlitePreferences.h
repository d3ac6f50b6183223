#pragma once
// The preferences store on disk: prefs.sqlite3 in the data directory.
//
// Opening checks the file. Only positive evidence makes it damaged: it is
// empty, not an SQLite database, not ours, or SQLite reports it corrupt on
// reads that succeeded. A damaged file is never overwritten or deleted: it is
// kept as prefs.sqlite3.corrupt-<timestamp> (with its -wal and -shm), the
// backup with the most progress that passes its check is restored, otherwise
// a new store starts. A full disk, a read-only file system, an I/O error or a
// busy file is "cannot open now" (PreferencesUnavailable): nothing on disk
// changes. A missing store beside a good backup gets the backup back.
//
// Every step of a recovery can be interrupted: the replacement is written to
// prefs.sqlite3.new and synced, the damaged file is hard-linked to its
// set-aside name before it is replaced, and the next start finishes the job.
// Backups come in two generations (prefs.sqlite3.bak, the latest clean start,
// and prefs.sqlite3.bak.1, kept when the latest holds less progress). The
// caller learns what happened through OpenOutcome and tells the player.

#include "engine/prefs/Preferences.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace cs {

enum class OpenOutcome {
    Opened,               // an existing store of ours, checked and fine
    Created,              // no store and no backup existed; a new one was made
    RestoredFromBackup,   // the store was damaged and set aside; the backup was restored
    StartedNew,           // the store was damaged and set aside; no usable backup, new store
    RestoredMissing,      // the store was missing; the backup was restored
};

struct OpenReport {
    OpenOutcome outcome = OpenOutcome::Opened;
    std::filesystem::path setAsidePath;  // where a damaged file was kept, if any
    std::filesystem::path restoredFrom;  // the backup generation restored, if any
    std::string detail;                  // what was wrong with it, for the log
};

// The store cannot be opened now (full disk, read-only file system, I/O
// error, busy or locked file, a store made by a newer game). Nothing on disk
// was changed; trying again later may succeed.
class PreferencesUnavailable : public PreferencesError {
public:
    using PreferencesError::PreferencesError;
};

// How much progress a store holds, to choose between backups: more is
// better. The engine knows nothing of the game's keys; the game supplies it.
using ProgressMeasure = std::function<int64_t(Preferences&)>;

class SqlitePreferences;

// Opens (or creates) the store in dir. Throws PreferencesUnavailable when the
// store cannot be opened now, and PreferencesError when the directory cannot
// be used at all (cannot be created, not a directory).
std::unique_ptr<SqlitePreferences> openSqlitePreferences(const std::filesystem::path& dir,
                                                        OpenReport* report = nullptr,
                                                        const ProgressMeasure& progress = {});

// Test hook for fault injection: called before (after = false) and after
// each file operation the store makes itself, outside SQLite ("sync",
// "rename", "link", "unlink", "copy"). A non-zero errno returned before an
// operation makes it fail with that error instead of running; returned
// after, the operation ran but reports that error.
using FileFaultHook = int (*)(const char* operation, const char* path, bool after);
void setFileFaultHookForTest(FileFaultHook hook);

// The keys and values of a store or backup file, read into memory without
// changing the file; null when it cannot be read.
std::unique_ptr<Preferences> readStoreSnapshot(const std::filesystem::path& file);

class SqlitePreferences : public Preferences {
public:
    ~SqlitePreferences() override;

    bool hasKey(const std::string& key) override;
    std::string getString(const std::string& key, const std::string& fallback = "") override;
    void setString(const std::string& key, const std::string& value) override;
    int32_t getInt(const std::string& key, int32_t fallback = 0) override;
    void setInt(const std::string& key, int32_t value) override;
    void deleteKey(const std::string& key) override;
    void deleteAll() override;
    std::size_t keyCount() override;

    // Writes a copy of the store to prefs.sqlite3.bak (VACUUM INTO a temporary
    // file, synced, renamed over the backup, directory synced). Called after a
    // clean start. When the store holds less progress than the backup it
    // replaces, that backup is kept as prefs.sqlite3.bak.1 first (unless that
    // generation holds more still), so no backup is lost to a lesser save;
    // startedOver (the player emptied the save on purpose) skips that.
    void writeBackup(const ProgressMeasure& progress = {}, bool startedOver = false);

    // Runs the integrity check now; true when it passes.
    bool quickCheck();

    const std::filesystem::path& path() const;

    // Test hooks for provoking real SQLite write failures. The first caps the
    // file at `pages` pages, so growing writes fail with SQLITE_FULL; the
    // second makes the next commit fail (and roll back).
    //
    // After any failed commit the connection is closed and opened again, so
    // that what the store reads afterwards is what a restart would find (a
    // failed sync can leave a commit in the WAL that the next open replays).
    void setMaxPageCountForTest(int pages);
    void failNextCommitForTest();

    struct Impl;

protected:
    void beginScope(int depth) override;
    void commitScope(int depth) override;
    void rollbackScope(int depth) noexcept override;

private:
    explicit SqlitePreferences(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend std::unique_ptr<SqlitePreferences> openSqlitePreferences(const std::filesystem::path&,
                                                                   OpenReport*, const ProgressMeasure&);
};

// One game per data directory: an exclusive flock on instance.lock, freed by
// the kernel when the process dies.
class InstanceLock {
public:
    // Returns null when another process holds the lock; throws PreferencesError
    // when the lock file cannot be created.
    static std::unique_ptr<InstanceLock> tryAcquire(const std::filesystem::path& dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace cs
