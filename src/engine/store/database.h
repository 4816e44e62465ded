#pragma once
// The settings file: one SQLite connection in WAL mode with synchronous=FULL, its prepared
// statements kept for the life of the connection. Each Put/Remove/RemoveAll outside a
// transaction is its own committed transaction when it returns true.
#include "engine/store/store_value.h"

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace bw::store {

enum class OpenStatus {
    Ready,    ///< open, checked and loaded
    Damaged,  ///< the file is not a healthy settings database
    Failed,   ///< the file could not be opened or set up (permissions, I/O, locks)
};

struct OpenResult {
    OpenStatus status = OpenStatus::Failed;
    std::string reason;     ///< what went wrong, for the log
    size_t skippedRows = 0; ///< rows whose kind and value did not match (left in the file)
};

enum class OpenMode {
    ReadWrite,  ///< creates the file
    ReadOnly,   ///< shared read-only access (needs the journal files or a writable folder)
    Immutable,  ///< read-only without locks, for read-only folders
};

class Database {
public:
    Database() = default;
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Opens, sets up, runs quick_check and loads every row into `mirror`.
    OpenResult Open(const std::string& path, OpenMode mode, Mirror& mirror);
    void Close();
    bool isOpen() const { return db_ != nullptr; }

    bool Put(std::string_view key, const Value& value);
    bool Remove(std::string_view key);
    bool RemoveAll();
    bool Begin();
    bool Commit();
    void Rollback();
    /// Folds the write-ahead journal into the main file and empties it, without waiting for
    /// other connections; with `restartJournal` it then starts the journal afresh with one
    /// unchanged page, so that the next commit needs one sync. False when another connection
    /// was in the way (try again later); other failures are logged and count as done.
    bool Checkpoint(bool restartJournal);

    /// The message of the last failed call.
    const std::string& lastError() const { return lastError_; }

private:
    OpenResult Setup(OpenMode mode);
    OpenResult Check();
    OpenResult UseWriteAheadJournal();
    OpenResult Load(Mirror& mirror);
    bool Prepare(const char* sql, sqlite3_stmt*& out);
    bool Step(sqlite3_stmt* statement);
    OpenResult Fail(int code, std::string_view what);
    bool ReadOnlyFailure();
    bool HasSettingsTable();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* put_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    sqlite3_stmt* removeAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::string lastError_;
    bool readOnly_ = false;
};

}  // namespace bw::store
