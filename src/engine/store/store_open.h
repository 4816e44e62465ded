#pragma once
// How the store comes up from a path: every failure degrades, none stops the game.
#include "engine/store/database.h"

#include <string>

namespace bw::store {

enum class Backing {
    File,      ///< read-write file
    ReadOnly,  ///< the file's values are served, changes stay in memory
    Memory,    ///< no file: defaults, changes stay in memory
};

/// Creates the folders, opens `path` read-write, moves a damaged file aside and starts a fresh
/// one, falls back to read-only access and then to memory; logs each fallback.
Backing OpenStore(const std::string& path, Database& db, Mirror& mirror);

/// Renames a damaged file (and its write-ahead journal) to "<path>.corrupt-<UTC time>";
/// returns the new name, or "" with `error` set.
std::string MoveAside(const std::string& path, std::string& error);

}  // namespace bw::store
