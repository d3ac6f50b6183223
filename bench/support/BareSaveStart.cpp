#include "bench/support/BareSaveStart.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace cs {

std::string bareSaveStart(const std::filesystem::path& prefsFile) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
    if (sqlite3_open_v2(prefsFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // A failed open usually still allocates a handle, which has to be closed.
        sqlite3_close(db);
        return "cannot open " + prefsFile.string();
    }
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    std::string problem;
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=3000;")) problem = "pragmas";
    sqlite3_stmt* st = nullptr;
    if (problem.empty() && sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK) {
        if (sqlite3_step(st) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) != "ok") {
            problem = "quick_check";
        }
    }
    sqlite3_finalize(st);
    int rows = 0;
    if (problem.empty() && sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) ++rows;
    }
    sqlite3_finalize(st);
    // rows also stays 0 when the SELECT cannot be prepared, so a missing prefs table ends here
    // too.
    if (problem.empty() && rows == 0) problem = "no keys";
    // VACUUM INTO refuses a non-empty target, so a leftover copy is removed first.
    const std::string backup = prefsFile.string() + ".bare-backup";
    ::unlink(backup.c_str());
    if (problem.empty() && !exec(("VACUUM INTO '" + backup + "'").c_str())) problem = "VACUUM INTO";
    if (problem.empty()) {
        // fsync works on the file, not on the descriptor that wrote it, so a read-only one will
        // do.
        int fd = ::open(backup.c_str(), O_RDONLY);
        if (fd < 0 || ::fsync(fd) != 0) problem = "sync of the backup";
        if (fd >= 0) ::close(fd);
    }
    ::unlink(backup.c_str());
    sqlite3_close(db);
    return problem;
}

}  // namespace cs
