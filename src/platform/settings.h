#pragma once
// The settings store: the process-wide key-value store that holds the player's profile.
//
// Values are 32-bit integers, floats or texts by key; a key holds one value of one type, and
// writing another type replaces it. Asking for a different type than stored (GetInt on a
// text) returns the default, as does asking for an absent key.
//
// Durability: every Set/Delete is committed to the file before the call returns, so a crash
// or a power cut after the call loses nothing and never leaves a damaged file. Save() only
// retries writes that failed earlier. Reads come from an in-memory copy and never touch
// the file. Several writes that belong together (coins and the wave they paid for) go in one
// Transaction: they reach the file together or not at all.
//
// The main file alone holds what is committed: the write-ahead journal is folded back into it
// when the store opens, 0.15 s after the last committed write (at most a second into a steady
// stream of writes), and when the store closes (Close, Open of another file, and at exit), in
// the background and without adding a sync to any write. Losing or damaging the side files
// ("-wal", "-shm") then loses nothing that was committed before that moment.
//
// Failures never stop the game: a damaged file is moved aside (kept beside it as
// "<name>.corrupt-<UTC time>") and the store starts empty on a fresh file; a read-only
// location serves what the file holds and keeps changes in memory; a path that is not a
// regular file (a folder, a FIFO, a device) is refused without being opened and the store
// runs in memory; an I/O error or a full disk keeps the new value in memory, is logged once
// per run of failures, and the change is written with the next write that succeeds.
// hasUnsavedChanges() tells at exit whether anything of this run missed the file. Until Open
// is called (and after Close) the store works in memory only. All calls are safe from any
// thread; a Transaction keeps other threads' reads and writes waiting until it ends.
//
// The file is SQLite in WAL mode, one table: settings(key TEXT, kind 0 int | 1 float | 2 text,
// value).
#include <cstddef>
#include <string>
#include <string_view>

namespace bw {

class Settings {
public:
    /// True when the key holds a value of any type.
    static bool HasKey(std::string_view key);
    /// The stored integer, or `defaultValue` when absent or of another type.
    static int GetInt(std::string_view key, int defaultValue = 0);
    /// The stored text, or `defaultValue` when absent or of another type.
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    /// The stored float, or `defaultValue` when absent or of another type.
    static float GetFloat(std::string_view key, float defaultValue = 0);
    /// Stores an integer under `key`; committed to the file when the call returns.
    static void SetInt(std::string_view key, int value);
    /// Stores a text under `key` (any bytes); committed when the call returns.
    static void SetString(std::string_view key, std::string_view value);
    /// Stores a float under `key` (bit-exact, NaN and -0 included); committed when the call returns.
    static void SetFloat(std::string_view key, float value);
    /// Removes `key`; committed when the call returns.
    static void DeleteKey(std::string_view key);
    /// Removes every key; committed when the call returns.
    static void DeleteAll();
    /// Writes are committed as they happen; this only retries changes an earlier failure kept.
    static void Save();
    /// Opens the store at `path` (creating folders), replacing the current one; called once at
    /// start-up (tests reopen). False when it then runs read-only or in memory.
    static bool Open(const std::string& path);
    /// Replaces the store with an empty one that has no file (tests).
    static void OpenInMemory();
    /// Closes the file; the store is then empty and in memory.
    static void Close();
    /// $XDG_DATA_HOME/bulwark/profile.db, else $HOME/.local/share/bulwark/profile.db.
    static std::string DefaultPath();
    /// True when the most recent write could not be committed to the file.
    static bool lastWriteFailed();
    /// True when a change made since Open is not in the file: the file could not be opened or
    /// written (the store runs in memory or read-only), or failed writes are still waiting.
    /// The store opened by OpenInMemory never counts as unsaved.
    static bool hasUnsavedChanges();

    /// Groups the writes made until it ends into one commit: all reach the file together, or none.
    /// Transactions nest (an inner one joins the outer). Destroyed without Commit(), it rolls back
    /// both the file and the in-memory values to where they stood when it began.
    ///
    /// A transaction belongs to the thread that made it, and ends there (Commit or destruction);
    /// until then other threads' calls wait, so nobody sees half of it. Keep it short: a few
    /// writes, no waiting for anything. Reads inside it see its own writes. An inner
    /// transaction's Commit returns true and leaves the outcome to the outermost one. Closing or
    /// reopening the store inside a transaction drops it (its Commit then returns false).
    class Transaction {
    public:
        Transaction();
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        /// Commits (the outermost one writes the file); false when the file could not take it:
        /// the values are then kept in memory and retried, as for single writes.
        bool Commit();

    private:
        std::size_t mark_ = 0;        // the undo log's length when it began
        unsigned long generation_ = 0; // the store it began on
        bool open_ = true;
    };
};

}  // namespace bw
