#pragma once
// The navigation mesh cache on disk: one file per geometry key holding the settings, the tile
// grid, the packed tile-cache layers and the finished mesh tiles, sealed by a checksum.
#include "engine/navigation/nav_tiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bw::nav {

struct CacheContent {
    uint64_t key = 0;
    BakeSettings settings;
    TileGrid grid;
    std::vector<Blob> layers;
    std::vector<Blob> meshTiles;
};

/// $BULWARK_NAV_CACHE, else $XDG_CACHE_HOME/bulwark/navmesh, else ~/.cache/bulwark/navmesh.
std::string CacheDirectory();
/// The file a key is kept in.
std::string CacheFile(uint64_t key);
/// Reads a cache file; false (with the reason) when it is missing ("missing"), damaged, for
/// another key, or holds tiles whose counts or indices do not fit; such a file is moved aside
/// to "<path>.bad" (and the reason says so), so the rebuilt cache can take its place.
bool ReadCache(const std::string& path, uint64_t key, CacheContent& out, std::string* reason);
/// Decodes and checks a whole cache file in memory (as ReadCache, without the file).
bool DecodeCache(const unsigned char* data, size_t size, uint64_t key, CacheContent& out, std::string* reason);
/// The bytes of a cache file for `content`.
std::vector<unsigned char> EncodeCache(const CacheContent& content);
/// Appends the checksum that seals a cache file's body.
void SealCache(std::vector<unsigned char>& body);
/// Writes a cache file atomically (a temporary file renamed over it).
bool WriteCache(const std::string& path, const CacheContent& content, std::string* reason);

}  // namespace bw::nav
