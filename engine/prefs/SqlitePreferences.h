#pragma once
// The preferences store on disk: prefs.sqlite3 in the data directory.
//
// Opening checks the file; a file that is damaged, not a database, not ours or
// empty is never overwritten or deleted: it is moved aside with its -wal and
// -shm files to prefs.sqlite3.corrupt-<timestamp>, the last good backup is
// restored if it passes its check, otherwise a new store starts. The caller
// learns which through OpenOutcome and tells the player.

#include "engine/prefs/Preferences.h"

#include <filesystem>
#include <memory>
#include <string>

namespace cs {

enum class OpenOutcome {
    Opened,               // an existing store of ours, checked and fine
    Created,              // no store existed; a new one was made
    RestoredFromBackup,   // the store was damaged and set aside; the backup was restored
    StartedNew,           // the store was damaged and set aside; no usable backup, new store
};

struct OpenReport {
    OpenOutcome outcome = OpenOutcome::Opened;
    std::filesystem::path setAsidePath;  // where a damaged file was moved, if any
    std::string detail;                  // what was wrong with it, for the log
};

class SqlitePreferences;

// Opens (or creates) the store in dir. Throws PreferencesError when the
// directory cannot be used at all (cannot be created, not writable).
std::unique_ptr<SqlitePreferences> openSqlitePreferences(const std::filesystem::path& dir,
                                                        OpenReport* report = nullptr);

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
    // file, renamed over the backup, directory synced). Called after a clean start.
    void writeBackup();

    // Runs the integrity check now; true when it passes.
    bool quickCheck();

    const std::filesystem::path& path() const;

    // Test hooks for provoking real SQLite write failures. The first caps the
    // file at `pages` pages, so growing writes fail with SQLITE_FULL; the
    // second makes the next commit fail (and roll back).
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
                                                                   OpenReport*);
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
