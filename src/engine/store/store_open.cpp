/*
 * Settles where settings will live for a given path and always answers with a Backing, never an
 * error. It tries to open the file for writing; a damaged file is moved aside and replaced by a
 * fresh one, a file that cannot be written is read where it stands, and what remains runs in
 * memory. Each such fallback is logged here with its reason. Renaming is reserved for a Damaged
 * result, so a file that is merely locked or forbidden keeps its place. A Database whose Open did
 * not succeed is already closed, so no connection of this store is open during a move.
 */
#include "engine/store/store_open.h"

#include "platform/system.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace bw::store {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The stamp takes 16 characters with a four-digit year, plus the closing NUL.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
    return buffer;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // Links are not followed, so a link whose target is gone still counts as present and its name
    // is not reused. A path that cannot be examined counts as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::string FreeAsideName(const std::string& path) {
    std::string base = path + ".corrupt-" + UtcStamp();
    std::string name = base;
    // Tries base, then base-2, base-3 and so on. The journal's name must be free too, because
    // rename silently replaces an existing file.
    for (int n = 2; Exists(name) || Exists(name + "-wal"); ++n) name = base + "-" + std::to_string(n);
    return name;
}

bool CreateFolders(const std::string& path, std::string& error) {
    fs::path folder = fs::path(path).parent_path();
    // A bare file name has no folder part and lies in the current directory, so there is nothing
    // to create.
    if (folder.empty()) return true;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec) return true;
    error = "cannot create " + Quoted(folder.string()) + ": " + ec.message();
    return false;
}

// What sits at `path` when it is there and is not a regular file ("" otherwise). SQLite would
// block on a FIFO and fail on the others in ways that look like damage; none of them is
// touched.
std::string NotARegularFile(const std::string& path) {
    struct stat info {};
    // Follows links, so a link to a regular file is accepted. When stat fails, the answer is also
    // "", and opening the file reports the trouble.
    if (stat(path.c_str(), &info) != 0) return "";
    switch (info.st_mode & S_IFMT) {
    case S_IFREG: return "";
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    default: return "not a regular file";
    }
}

void ReportSkipped(const std::string& path, const OpenResult& result) {
    if (result.skippedRows > 0)
        Log::Warning("Settings store: skipped " + std::to_string(result.skippedRows) +
                     " unreadable values in " + Quoted(path));
}

Backing RecoverDamaged(const std::string& path, const std::string& reason, Database& db, Mirror& mirror) {
    std::string error;
    std::string aside = MoveAside(path, error);
    // An empty name means the damaged file still occupies the path, so a fresh database must not
    // be opened there.
    if (aside.empty()) {
        Log::Error("Settings store: " + Quoted(path) + " is damaged (" + reason + ") and cannot be moved aside (" +
                   error + "); running from defaults in memory");
        return Backing::Memory;
    }
    Log::Error("Settings store: " + Quoted(path) + " is damaged (" + reason + "); moved it to " + Quoted(aside) +
               " and starting from defaults");
    // The path is free now, so this creates a new file. Recovery is tried once: if this open fails
    // too, even as Damaged, the store runs in memory.
    OpenResult fresh = db.Open(path, OpenMode::ReadWrite, mirror);
    if (fresh.status == OpenStatus::Ready) return Backing::File;
    Log::Error("Settings store: cannot start a fresh " + Quoted(path) + " (" + fresh.reason +
               "); running from defaults in memory");
    return Backing::Memory;
}

// Read-only access: first shared (sees other writers), then immutable (a read-only folder
// where the journal files cannot be created).
Backing OpenForReading(const std::string& path, const std::string& writeReason, Database& db, Mirror& mirror) {
    // Starts as Failed, so a file that does not exist skips both attempts and ends in the "cannot
    // open" message.
    OpenResult result;
    if (Exists(path)) {
        result = db.Open(path, OpenMode::ReadOnly, mirror);
        // Immutable comes second because it ignores locks and changes made by others. A Damaged
        // result is not retried, since another mode would not mend the content.
        if (result.status == OpenStatus::Failed) result = db.Open(path, OpenMode::Immutable, mirror);
    }
    if (result.status == OpenStatus::Ready) {
        Log::Error("Settings store: cannot write " + Quoted(path) + " (" + writeReason +
                   "); reading it and keeping changes in memory");
        ReportSkipped(path, result);
        return Backing::ReadOnly;
    }
    if (result.status == OpenStatus::Damaged)
        Log::Error("Settings store: " + Quoted(path) + " is damaged (" + result.reason + ") and cannot be written (" +
                   writeReason + "); running from defaults in memory");
    else
        Log::Error("Settings store: cannot open " + Quoted(path) + " (" + writeReason +
                   "); running from defaults in memory");
    return Backing::Memory;
}

}  // namespace

// Returns the new name, or "" with the reason in error. The target lies in the same folder, so
// each rename stays within one directory.
std::string MoveAside(const std::string& path, std::string& error) {
    std::string aside = FreeAsideName(path);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        error = std::strerror(errno);
        return "";
    }
    // A journal left beside the fresh file would be replayed into it: move it with the file it
    // belongs to, or remove it. The shared-memory index is rebuilt from the journal anyway.
    std::string wal = path + "-wal";
    // Fails just when a journal exists and can be neither renamed nor removed; errno then comes
    // from the removal.
    if (Exists(wal) && std::rename(wal.c_str(), (aside + "-wal").c_str()) != 0 && std::remove(wal.c_str()) != 0) {
        error = "cannot move its journal: " + std::string(std::strerror(errno));
        // Puts the main file back beside its journal, which may hold commits that the main file
        // lacks.
        std::rename(aside.c_str(), path.c_str());
        return "";
    }
    std::remove((path + "-shm").c_str());
    return aside;
}

Backing OpenStore(const std::string& path, Database& db, Mirror& mirror) {
    // Ensures that a return of Memory leaves an empty mirror, because a failed Database::Open does
    // not touch it.
    mirror.clear();
    if (path.empty()) {
        Log::Error("Settings store: no path given; running from defaults in memory");
        return Backing::Memory;
    }
    // The side files are tested as well, since SQLite opens them by itself along with the main
    // file. This has to come before the first open.
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        std::string kind = NotARegularFile(file);
        if (kind.empty()) continue;
        Log::Error("Settings store: " + Quoted(file) + " is " + kind +
                   ", not a settings file; running from defaults in memory (progress will not be saved)");
        return Backing::Memory;
    }
    std::string folderError;
    // Without its folder the file cannot be created, but one that is already there may still be
    // readable.
    if (!CreateFolders(path, folderError)) return OpenForReading(path, folderError, db, mirror);
    OpenResult result = db.Open(path, OpenMode::ReadWrite, mirror);
    switch (result.status) {
    case OpenStatus::Ready: ReportSkipped(path, result); return Backing::File;
    case OpenStatus::Damaged: return RecoverDamaged(path, result.reason, db, mirror);
    // Locks, permissions or I/O trouble do not show that the content is bad, so the file stays in
    // place and is tried for reading.
    case OpenStatus::Failed: break;
    }
    return OpenForReading(path, result.reason, db, mirror);
}

}  // namespace bw::store
