/*
 * Wraps SQLite's default VFS so that tests can make file operations fail or kill the process at a
 * chosen call. Open places a FaultFile in front of the real VFS's own file object and hands SQLite
 * the methods table, whose functions find the real file through Real and forward to it. Write,
 * Truncate and Sync first go through Count, and Write and Sync may then return a planned error
 * instead of forwarding. The one plan is shared by every file opened through this VFS, and
 * InstallFaultVfs must run before a database is opened for its files to be covered.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <cstring>

namespace bw::test {
namespace {

FaultPlan plan;
sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs faultVfs;

// SQLite only knows the sqlite3_file at the start, so base must stay the first member for the
// casts to hold. The real VFS's file lies directly behind this struct, in the same block.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file)->real; }

// Counts a call that changes a file, and dies there when the plan says so.
void Count() {
    // The count goes up before the comparison, so with killAtCall at 3 two calls go through and
    // the process dies on entering the third, before that call reaches the real file.
    int n = ++plan.calls;
    if (n == plan.killAtCall.load()) raise(SIGKILL);
}

// Only the real file needs closing: SQLite owns the block that holds both objects, so nothing is
// freed here.
int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), out, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // Counting comes before the error check, so writes that are made to fail also advance the call
    // number.
    Count();
    if (int code = plan.writeError.load()) return code;
    return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    Count();
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    Count();
    // Only the sync is refused; data from earlier writes has already been passed to the real file.
    if (int code = plan.syncError.load()) return code;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 tells SQLite
// that the shared memory and the fetch functions are present.
const sqlite3_io_methods methods = {3,         Close,       Read,        Write,      Truncate,
                                    Sync,      FileSize,    Lock,        Unlock,     CheckReservedLock,
                                    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock,
                                    ShmBarrier, ShmUnmap,  Fetch,       Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<FaultFile*>(file);
    // SQLite calls xClose after an open, even a failed one, if pMethods is set, so it stays null
    // until the real open has had its turn.
    wrapper->base.pMethods = nullptr;
    // This room exists because szOsFile asks SQLite for both sizes together.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    if (plan.readOnlyFiles.load() && (flags & SQLITE_OPEN_READWRITE)) {
        // SQLITE_OPEN_CREATE has to go as well, since it is only valid together with read-write.
        flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        flags |= SQLITE_OPEN_READONLY;
    }
    int rc = realVfs->xOpen(realVfs, name, wrapper->real, flags, outFlags);
    // SQLite learns from the output flags that it got a read-only file, although it asked for
    // read-write.
    if (rc == SQLITE_OK && outFlags && (flags & SQLITE_OPEN_READONLY)) *outFlags = flags;
    // The test is on the real file's methods and not on rc: a failed open that still set them
    // needs its xClose, which can only arrive through this table.
    if (wrapper->real->pMethods) wrapper->base.pMethods = &methods;
    return rc;
}

// Everything but opening files goes straight to the default VFS.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return realVfs->xAccess(realVfs, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return realVfs->xFullPathname(realVfs, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void DlError(sqlite3_vfs*, int size, char* out) { realVfs->xDlError(realVfs, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return realVfs->xDlSym(realVfs, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { realVfs->xDlClose(realVfs, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return realVfs->xRandomness(realVfs, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return realVfs->xSleep(realVfs, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return realVfs->xGetLastError(realVfs, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return realVfs->xCurrentTimeInt64(realVfs, out); }

}  // namespace

// The static initialiser runs once per process. Later calls just return the same plan, with
// whatever faults are set in it at that time.
FaultPlan& InstallFaultVfs() {
    static bool installed = [] {
        // The lookup must come before the registration below; afterwards the default would be this
        // VFS, and each call would forward to itself.
        realVfs = sqlite3_vfs_find(nullptr);
        std::memset(&faultVfs, 0, sizeof faultVfs);
        // Version 2 ends at xCurrentTimeInt64, so SQLite does not look for the system call
        // functions of version 3, which stay null.
        faultVfs.iVersion = 2;
        faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + realVfs->szOsFile;
        faultVfs.mxPathname = realVfs->mxPathname;
        faultVfs.zName = "bulwark-fault";
        faultVfs.xOpen = Open;
        faultVfs.xDelete = Delete;
        faultVfs.xAccess = Access;
        faultVfs.xFullPathname = FullPathname;
        faultVfs.xDlOpen = DlOpen;
        faultVfs.xDlError = DlError;
        faultVfs.xDlSym = DlSym;
        faultVfs.xDlClose = DlClose;
        faultVfs.xRandomness = Randomness;
        faultVfs.xSleep = Sleep;
        faultVfs.xCurrentTime = CurrentTime;
        faultVfs.xGetLastError = GetLastError;
        faultVfs.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 1 makes this the default, so code that opens a database without naming a VFS gets
        // it.
        return sqlite3_vfs_register(&faultVfs, 1) == SQLITE_OK;
    }();
    (void)installed;
    return plan;
}

}  // namespace bw::test
