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
// the file.
//
// Failures never stop the game: a damaged file is moved aside (kept beside it as
// "<name>.corrupt-<UTC time>") and the store starts empty on a fresh file; a read-only
// location serves what the file holds and keeps changes in memory; an I/O error or a full
// disk keeps the new value in memory, is logged once per run of failures, and the change is
// written with the next write that succeeds. Until Open is called (and after Close) the
// store works in memory only. All calls are safe from any thread.
//
// The file is SQLite in WAL mode, one table: settings(key TEXT, kind 0 int | 1 float | 2 text,
// value).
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
};

}  // namespace bw
