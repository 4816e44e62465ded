/*
 * Keeps typed key/value rows in one SQLite table. Open takes the connection through a fixed
 * sequence: check the file, then for a writable one choose the journal, create the table and
 * prepare the statements, and last read the rows into the caller's mirror; a failure in any of
 * these steps closes the connection again. From then on a non-null prepared statement is what
 * marks the store as writable, and the write calls test it before they run through Step. A failure
 * leaves its message in lastError_ until a later one replaces it, so read it right after a false
 * return.
 */
#include "engine/store/database.h"

#include "platform/system.h"

#include <sqlite3.h>

#include <climits>
#include <limits>

namespace bw::store {
namespace {

// How long a statement waits for another connection's lock before it gives up as busy. Checkpoint
// sets the wait to zero for its own work and then puts this value back.
constexpr int kBusyTimeoutMs = 1000;

// The value column has no declared type, so SQLite stores what is bound without converting it: the
// text "12" stays a text. The kind column says how to read it back.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";
constexpr const char* kSelectAll = "SELECT key, kind, value FROM settings";
// An existing key is updated in place, so writing a key twice leaves one row with the later kind
// and value.
constexpr const char* kPut =
    "INSERT INTO settings(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kRemove = "DELETE FROM settings WHERE key = ?1";
constexpr const char* kRemoveAll = "DELETE FROM settings";

// Extended result codes keep the primary code in their low byte. SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff gives 11, which is SQLITE_CORRUPT.
bool IsDamage(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLite binds a null pointer as SQL NULL; an empty key or text must stay an empty text.
const char* TextPointer(std::string_view text) { return text.data() ? text.data() : ""; }

// The path part of a file: URI, with every byte that could end or escape it percent-encoded.
std::string UriEscape(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        // A plain char may be signed; without this cast a byte above 127 could shift to a negative
        // index into digits.
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                     (byte >= '0' && byte <= '9') || std::string_view("/._~-").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            // High half first: '?' is 0x3F, so it becomes %3F.
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

// Must agree with OpenFlags: the two read-only modes pass a URI and set SQLITE_OPEN_URI, while
// ReadWrite passes the path as it is. The path a?b opened read-only becomes file:a%3Fb?mode=ro, so
// its own question mark cannot start the parameters.
std::string OpenName(const std::string& path, OpenMode mode) {
    switch (mode) {
    case OpenMode::ReadWrite: return path;
    case OpenMode::ReadOnly: return "file:" + UriEscape(path) + "?mode=ro";
    case OpenMode::Immutable: return "file:" + UriEscape(path) + "?immutable=1";
    }
    return path;
}

int OpenFlags(OpenMode mode) {
    // NOMUTEX means SQLite does not serialize calls on this connection, so callers must let in one
    // thread at a time. EXRESCODE makes even the open call return extended codes.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (mode == OpenMode::ReadWrite) return flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    return flags | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
}

std::string ColumnText(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? text : "";
}

// Every byte of a text or blob column, embedded NULs included (SQLite gives a null pointer
// for an empty one).
std::string ColumnBytes(sqlite3_stmt* row, int column) {
    // The pointer is fetched before the length, because fetching it may convert the value and the
    // length must describe the converted form.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(row, column))) : std::string();
}

// quick_check lists its findings on several lines; one short line is enough for the log.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    // The limit counts bytes and the dots come on top: a text of 500 bytes becomes 203.
    if (text.size() > 200) text = text.substr(0, 200) + "...";
    return text;
}

// One row as stored, or nothing when its kind and value disagree.
bool ReadValue(sqlite3_stmt* row, Value& out) {
    // Read before the value itself is fetched: SQLite leaves the type undefined once a column has
    // been converted.
    int type = sqlite3_column_type(row, 2);
    // The number comes straight from the file. One that matches no case falls through to the final
    // return, and the row is skipped.
    switch (static_cast<Kind>(sqlite3_column_int(row, 1))) {
    case Kind::Int: {
        if (type != SQLITE_INTEGER) return false;
        sqlite3_int64 value = sqlite3_column_int64(row, 2);
        // Fetching the column as an int would keep just the low 32 bits and turn 4294967297 into
        // 1. The 64-bit read lets such a row be refused instead.
        if (value < INT_MIN || value > INT_MAX) return false;
        out = static_cast<int>(value);
        return true;
    }
    case Kind::Float:
        // SQLite stores a NaN as NULL.
        if (type == SQLITE_NULL) {
            out = std::numeric_limits<float>::quiet_NaN();
            return true;
        }
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return false;
        out = static_cast<float>(sqlite3_column_double(row, 2));
        return true;
    case Kind::Text:
        if (type != SQLITE_TEXT && type != SQLITE_BLOB) return false;
        out = ColumnBytes(row, 2);
        return true;
    }
    return false;
}

}  // namespace

// Can be called again on an open object, since it closes the earlier connection first. Unless the
// result is Ready, the mirror keeps what it held before the call.
OpenResult Database::Open(const std::string& path, OpenMode mode, Mirror& mirror) {
    Close();
    readOnly_ = mode != OpenMode::ReadWrite;
    int rc = sqlite3_open_v2(OpenName(path, mode).c_str(), &db_, OpenFlags(mode), nullptr);
    OpenResult result;
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. Fail reads the message
        // from it, and the Close below releases it.
        result = Fail(rc, "cannot open");
    } else {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        result = Setup(mode);
        if (result.status == OpenStatus::Ready) result = Load(mirror);
        // What an earlier run left in the journal (it was killed) goes into the main file now.
        if (result.status == OpenStatus::Ready && !readOnly_) Checkpoint(true);
    }
    if (result.status != OpenStatus::Ready) Close();
    return result;
}

OpenResult Database::Setup(OpenMode mode) {
    bool writable = mode == OpenMode::ReadWrite;
    // SQLite quietly falls back to read-only access when the file cannot be written.
    if (writable && sqlite3_db_readonly(db_, "main") == 1) return {OpenStatus::Failed, "the file is read-only"};
    // Check before changing anything, so that a damaged or foreign file is kept as found.
    OpenResult result = Check();
    // A read-only open ends here with its statements still null, which is why later writes end in
    // ReadOnlyFailure.
    if (result.status != OpenStatus::Ready || !writable) return result;
    result = UseWriteAheadJournal();
    if (result.status != OpenStatus::Ready) return result;
    int rc = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, "cannot create the table");
    // The two arrays are matched by index, so a new statement needs its target at the same
    // position. This must follow the table's creation, because SQLite resolves table and column
    // names while preparing. If one fails, Close in Open frees those already prepared.
    const char* statements[] = {kPut, kRemove, kRemoveAll, "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    sqlite3_stmt** targets[] = {&put_, &remove_, &removeAll_, &begin_, &commit_, &rollback_};
    for (size_t i = 0; i < std::size(statements); ++i)
        if (!Prepare(statements[i], *targets[i])) return Fail(sqlite3_errcode(db_), "cannot prepare");
    return result;
}

// Damaged and Failed lead to different ends: OpenStore moves a Damaged file aside but leaves a
// Failed one in place. A lock or an I/O error must therefore not be reported as damage.
OpenResult Database::Check() {
    sqlite3_stmt* check = nullptr;
    if (!Prepare("PRAGMA quick_check", check)) return Fail(sqlite3_errcode(db_), "cannot read");
    int rc = sqlite3_step(check);
    // The message and the verdict are copied before the finalize, which frees the row and may
    // change the connection's message.
    OpenResult failure = rc == SQLITE_ROW ? OpenResult{} : Fail(rc, "cannot check");
    std::string verdict = rc == SQLITE_ROW ? ColumnText(check, 0) : "";
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW) return failure;
    if (verdict != "ok") return {OpenStatus::Damaged, "quick_check: " + OneLine(verdict)};
    // A new, empty file passes the check and has no table yet. Setup creates it for a writable
    // open, and Load returns an empty mirror for a read-only one.
    if (!HasSettingsTable()) return {OpenStatus::Ready, ""};
    // A table of that name with other columns: not a settings file.
    sqlite3_stmt* select = nullptr;
    // The query is prepared but not run; that is enough to find a missing column, which SQLite
    // reports as a plain SQLITE_ERROR. Other codes say nothing about the layout and go through
    // Fail.
    if (!Prepare(kSelectAll, select)) {
        rc = sqlite3_errcode(db_);
        if ((rc & 0xff) == SQLITE_ERROR) return {OpenStatus::Damaged, "unexpected layout: " + lastError_};
        return Fail(rc, "cannot read");
    }
    sqlite3_finalize(select);
    return {OpenStatus::Ready, ""};
}

OpenResult Database::UseWriteAheadJournal() {
    sqlite3_stmt* journal = nullptr;
    if (!Prepare("PRAGMA journal_mode=WAL", journal)) return Fail(sqlite3_errcode(db_), "cannot set up");
    int rc = sqlite3_step(journal);
    OpenResult failure = rc == SQLITE_ROW ? OpenResult{} : Fail(rc, "cannot set up");
    std::string journalMode = rc == SQLITE_ROW ? ColumnText(journal, 0) : "";
    sqlite3_finalize(journal);
    if (rc != SQLITE_ROW) return failure;
    if (journalMode != "wal")
        Log::Warning("Settings store: write-ahead journal unavailable, using \"" + journalMode + "\"");
    // Unlike WAL mode, this setting is not kept in the file, so each writable open sets it again.
    if (sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(sqlite3_errcode(db_), "cannot set up");
    return {OpenStatus::Ready, ""};
}

OpenResult Database::Load(Mirror& mirror) {
    // A file opened read-only that never held a value has no table yet.
    if (readOnly_ && !HasSettingsTable()) {
        mirror.clear();
        return {OpenStatus::Ready, ""};
    }
    sqlite3_stmt* select = nullptr;
    if (!Prepare(kSelectAll, select)) return Fail(sqlite3_errcode(db_), "cannot read");
    // Rows are gathered here and moved to the caller after the last one, so an error halfway never
    // leaves a partly filled mirror.
    Mirror loaded;
    OpenResult result{OpenStatus::Ready, ""};
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        Value value;
        if (sqlite3_column_type(select, 0) == SQLITE_TEXT && ReadValue(select, value))
            loaded.insert_or_assign(ColumnBytes(select, 0), std::move(value));
        else
            ++result.skippedRows;
    }
    if (rc != SQLITE_DONE) result = Fail(rc, "cannot read");
    sqlite3_finalize(select);
    if (result.status == OpenStatus::Ready) mirror = std::move(loaded);
    return result;
}

// Can be called repeatedly: finalizing a null statement does nothing, and every pointer is null
// afterwards. Statements go first, because sqlite3_close_v2 keeps a connection alive while any of
// its statements remain.
void Database::Close() {
    for (sqlite3_stmt** statement : {&put_, &remove_, &removeAll_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::Put(std::string_view key, const Value& value) {
    if (!put_) return ReadOnlyFailure();
    // SQLITE_STATIC makes SQLite keep the pointer without copying the text. Key and value must
    // stay alive until Step, which clears the bindings before it returns.
    sqlite3_bind_text(put_, 1, TextPointer(key), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(put_, 2, static_cast<int>(KindOf(value)));
    if (const int* number = std::get_if<int>(&value)) {
        sqlite3_bind_int(put_, 3, *number);
    } else if (const float* real = std::get_if<float>(&value)) {
        // A float widens to a double exactly, so the cast back in ReadValue restores the same
        // number.
        sqlite3_bind_double(put_, 3, *real);
    } else {
        const std::string& text = std::get<std::string>(value);
        sqlite3_bind_text(put_, 3, TextPointer(text), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    return Step(put_);
}

// Removing a key that is not in the file succeeds: the statement completes with no row changed.
bool Database::Remove(std::string_view key) {
    if (!remove_) return ReadOnlyFailure();
    sqlite3_bind_text(remove_, 1, TextPointer(key), static_cast<int>(key.size()), SQLITE_STATIC);
    return Step(remove_);
}

bool Database::RemoveAll() { return removeAll_ ? Step(removeAll_) : ReadOnlyFailure(); }
// IMMEDIATE takes the write lock here, so a conflict with another writer shows up before any
// change is made instead of at the first write.
bool Database::Begin() { return begin_ ? Step(begin_) : ReadOnlyFailure(); }
bool Database::Commit() { return commit_ ? Step(commit_) : ReadOnlyFailure(); }

void Database::Rollback() {
    // SQLite already rolls back by itself after some errors (a full disk, I/O errors).
    if (rollback_ && !sqlite3_get_autocommit(db_)) {
        // A rollback that fails would replace the message of the error that led to it, and that
        // first one is what the caller reports.
        std::string kept = lastError_;
        Step(rollback_);
        lastError_ = kept;
    }
}

bool Database::Checkpoint(bool restartJournal) {
    if (!db_ || readOnly_) return true;
    sqlite3_busy_timeout(db_, 0);
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // The first commit into an empty journal also syncs the journal's new header: one sync
    // more. Writing the database header back unchanged starts the journal here, off the
    // caller's path; the page it holds is the main file's own, so losing or damaging the
    // journal still loses nothing.
    if (rc == SQLITE_OK && restartJournal) {
        sqlite3_stmt* version = nullptr;
        int value = 0;
        if (Prepare("PRAGMA user_version", version) && sqlite3_step(version) == SQLITE_ROW)
            value = sqlite3_column_int(version, 0);
        sqlite3_finalize(version);
        sqlite3_exec(db_, ("PRAGMA user_version = " + std::to_string(value)).c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (rc == SQLITE_OK) return true;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return false;
    Log::Warning(std::string("Settings store: cannot fold the journal into the main file (") + sqlite3_errmsg(db_) +
                 "); the journal keeps the changes");
    return true;
}

bool Database::HasSettingsTable() {
    sqlite3_stmt* query = nullptr;
    if (!Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", query)) return false;
    bool found = sqlite3_step(query) == SQLITE_ROW;
    sqlite3_finalize(query);
    return found;
}

// On failure the statement is null and lastError_ holds the message. On success the caller owns
// the statement and must finalize it.
bool Database::Prepare(const char* sql, sqlite3_stmt*& out) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr) == SQLITE_OK) return true;
    lastError_ = sqlite3_errmsg(db_);
    out = nullptr;
    return false;
}

bool Database::Step(sqlite3_stmt* statement) {
    if (!db_) {
        lastError_ = "the store is closed";
        return false;
    }
    int rc = sqlite3_step(statement);
    bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    // Taken before the reset, which may change the connection's message. The reset also ends the
    // statement's hold on its locks and readies it for the next use.
    if (!ok) lastError_ = sqlite3_errmsg(db_);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return ok;
}

bool Database::ReadOnlyFailure() {
    // Statements are null both in a read-only store and in a closed one; the connection tells the
    // two apart.
    lastError_ = db_ ? "the file is read-only" : "the store is closed";
    return false;
}

OpenResult Database::Fail(int code, std::string_view what) {
    // There may be no connection at all, for instance when SQLite had no memory for one; then the
    // code's general text is used.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    lastError_ = message;
    return {IsDamage(code) ? OpenStatus::Damaged : OpenStatus::Failed, std::string(what) + ": " + message};
}

}  // namespace bw::store
