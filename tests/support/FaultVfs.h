#pragma once
// Fault injection for the store: an SQLite VFS that wraps the default one and
// the store's own file hook, so that every write, sync, truncate, delete,
// shared-memory map, rename, link, unlink and copy is one numbered I/O point.
// A plan says what happens at point N: nothing (counting), the process dies
// just before or just after it, it fails once, or it and every later point
// fail. A power cut puts every database and WAL file back to what its last
// sync made durable.

#include "engine/prefs/SqlitePreferences.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace cs::testing {

struct FaultPlan {
    // FailOnceAfter runs the operation, then reports it failed (a sync that
    // reached the disk but said EIO).
    enum class Mode { Count, KillBefore, KillAfter, FailOnce, FailOnceAfter, FailFrom, PowerCut };
    Mode mode = Mode::Count;
    int at = 0;             // the point the plan acts on (1-based)
    int error = EIO;        // errno of a failure: EIO or ENOSPC
    int points = 0;         // points passed so far
    bool armed = false;     // points are counted only while armed
    std::vector<std::string> trace;  // "write prefs.sqlite3-wal", one per point, when tracing
    bool tracing = false;
    const char* only = nullptr;  // when set, only operations of this name are points
};

inline FaultPlan& faultPlan() {
    static FaultPlan plan;
    return plan;
}

// Exit code of a child that the plan killed.
constexpr int kKilledExit = 77;

// The durable image of every database and WAL file, for power cuts.
inline std::map<std::string, std::string>& durableImages() {
    static std::map<std::string, std::string> images;
    return images;
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes back what was durable and dies, as if the power went.
[[noreturn]] inline void cutPower() {
    for (const auto& [path, bytes] : durableImages()) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ::_exit(kKilledExit);
}

// One I/O point: returns the errno to fail it with, 0 to let it run.
inline int faultPoint(const char* op, const char* path, bool after) {
    FaultPlan& p = faultPlan();
    if (!p.armed) return 0;
    if (p.only && std::strcmp(p.only, op) != 0) return 0;
    using M = FaultPlan::Mode;
    if (after) {
        if (p.mode == M::KillAfter && p.points == p.at) ::_exit(kKilledExit);
        if (p.mode == M::FailOnceAfter && p.points == p.at) return p.error;
        return 0;
    }
    ++p.points;
    if (p.tracing) {
        const char* base = path ? std::strrchr(path, '/') : nullptr;
        p.trace.push_back(std::string(op) + " " + (base ? base + 1 : path ? path : "?"));
    }
    switch (p.mode) {
        case M::KillBefore:
            if (p.points == p.at) ::_exit(kKilledExit);
            break;
        case M::PowerCut:
            if (p.points == p.at) cutPower();
            break;
        case M::FailOnce:
            if (p.points == p.at) return p.error;
            break;
        case M::FailFrom:
            if (p.points >= p.at) return p.error;
            break;
        default:
            break;
    }
    return 0;
}

namespace vfs_detail {

struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
    std::string* path;  // tracked for power cuts; null otherwise
};

inline sqlite3_vfs*& realVfs() {
    static sqlite3_vfs* real = nullptr;
    return real;
}

inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

inline int ioError(int err, int ioCode) { return err == ENOSPC ? SQLITE_FULL : ioCode; }

inline int xClose(sqlite3_file* f) {
    ShimFile* s = reinterpret_cast<ShimFile*>(f);
    const int rc = s->real->pMethods ? s->real->pMethods->xClose(s->real) : SQLITE_OK;
    delete s->path;
    s->path = nullptr;
    return rc;
}
inline int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
inline int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    ShimFile* s = reinterpret_cast<ShimFile*>(f);
    const char* name = s->path ? s->path->c_str() : "temp";
    if (int err = faultPoint("write", name, false)) return ioError(err, SQLITE_IOERR_WRITE);
    const int rc = real(f)->pMethods->xWrite(real(f), buf, n, off);
    if (int late = faultPoint("write", name, true)) return ioError(late, SQLITE_IOERR_WRITE);
    return rc;
}
inline int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    ShimFile* s = reinterpret_cast<ShimFile*>(f);
    const char* name = s->path ? s->path->c_str() : "temp";
    if (int err = faultPoint("truncate", name, false)) return ioError(err, SQLITE_IOERR_TRUNCATE);
    const int rc = real(f)->pMethods->xTruncate(real(f), size);
    if (int late = faultPoint("truncate", name, true)) return ioError(late, SQLITE_IOERR_TRUNCATE);
    return rc;
}
inline int xSync(sqlite3_file* f, int flags) {
    ShimFile* s = reinterpret_cast<ShimFile*>(f);
    const char* name = s->path ? s->path->c_str() : "temp";
    if (int err = faultPoint("sync", name, false)) return ioError(err, SQLITE_IOERR_FSYNC);
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    if (rc == SQLITE_OK && s->path && faultPlan().mode == FaultPlan::Mode::PowerCut) {
        durableImages()[*s->path] = fileBytes(*s->path);
    }
    if (int late = faultPoint("sync", name, true)) return ioError(late, SQLITE_IOERR_FSYNC);
    return rc;
}
inline int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
inline int xLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
inline int xUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
inline int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
inline int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    ShimFile* s = reinterpret_cast<ShimFile*>(f);
    const std::string name = (s->path ? *s->path : std::string("db")) + "-shm";
    if (int err = faultPoint("shm-map", name.c_str(), false)) return ioError(err, SQLITE_IOERR_SHMMAP);
    const int rc = real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    faultPoint("shm-map", name.c_str(), true);
    return rc;
}
inline int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
inline int xFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** pp) {
    return real(f)->pMethods->xFetch(real(f), off, amt, pp);
}
inline int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real(f)->pMethods->xUnfetch(real(f), off, p); }

inline const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods m = {3,         xClose,      xRead,        xWrite,
                                         xTruncate, xSync,       xFileSize,    xLock,
                                         xUnlock,   xCheckReservedLock,        xFileControl,
                                         xSectorSize, xDeviceCharacteristics,  xShmMap,
                                         xShmLock,  xShmBarrier, xShmUnmap,    xFetch,
                                         xUnfetch};
    return m;
}

inline int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    ShimFile* s = reinterpret_cast<ShimFile*>(file);
    s->base.pMethods = nullptr;
    s->real = reinterpret_cast<sqlite3_file*>(s + 1);
    s->path = nullptr;
    const bool creates = (flags & SQLITE_OPEN_CREATE) != 0;
    if (creates) {
        if (int err = faultPoint("create", name, false)) return ioError(err, SQLITE_CANTOPEN);
    }
    const int rc = realVfs()->xOpen(realVfs(), name, s->real, flags, outFlags);
    if (creates) faultPoint("create", name, true);
    if (rc != SQLITE_OK) return rc;
    if (name) s->path = new std::string(name);
    if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) && faultPlan().mode == FaultPlan::Mode::PowerCut) {
        durableImages().emplace(name, fileBytes(name));  // what was there before counts as durable
    }
    s->base.pMethods = &methods();
    return rc;
}
inline int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (int err = faultPoint("delete", name, false)) return ioError(err, SQLITE_IOERR_DELETE);
    const int rc = realVfs()->xDelete(realVfs(), name, syncDir);
    if (rc == SQLITE_OK) durableImages().erase(name);
    faultPoint("delete", name, true);
    return rc;
}
inline int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return realVfs()->xAccess(realVfs(), name, flags, out);
}
inline int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs()->xFullPathname(realVfs(), name, n, out);
}
inline void* xDlOpen(sqlite3_vfs*, const char* name) { return realVfs()->xDlOpen(realVfs(), name); }
inline void xDlError(sqlite3_vfs*, int n, char* msg) { realVfs()->xDlError(realVfs(), n, msg); }
inline void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return realVfs()->xDlSym(realVfs(), h, sym); }
inline void xDlClose(sqlite3_vfs*, void* h) { realVfs()->xDlClose(realVfs(), h); }
inline int xRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
inline int xSleep(sqlite3_vfs*, int us) { return realVfs()->xSleep(realVfs(), us); }
inline int xCurrentTime(sqlite3_vfs*, double* t) { return realVfs()->xCurrentTime(realVfs(), t); }
inline int xGetLastError(sqlite3_vfs*, int n, char* msg) { return realVfs()->xGetLastError(realVfs(), n, msg); }
inline int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return realVfs()->xCurrentTimeInt64(realVfs(), t); }

}  // namespace vfs_detail

// Makes the fault VFS the default for every connection of this process and
// hooks the store's own file operations. Idempotent.
inline void installFaultInjection() {
    using namespace vfs_detail;
    static bool installed = false;
    if (installed) return;
    installed = true;
    sqlite3_initialize();
    realVfs() = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs shim{};
    shim.iVersion = 2;
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs()->szOsFile;
    shim.mxPathname = realVfs()->mxPathname;
    shim.zName = "countersteer-faults";
    shim.xOpen = xOpen;
    shim.xDelete = xDelete;
    shim.xAccess = xAccess;
    shim.xFullPathname = xFullPathname;
    shim.xDlOpen = xDlOpen;
    shim.xDlError = xDlError;
    shim.xDlSym = xDlSym;
    shim.xDlClose = xDlClose;
    shim.xRandomness = xRandomness;
    shim.xSleep = xSleep;
    shim.xCurrentTime = xCurrentTime;
    shim.xGetLastError = xGetLastError;
    shim.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&shim, 1);
    setFileFaultHookForTest(faultPoint);
}

}  // namespace cs::testing
