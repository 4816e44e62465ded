// Fuzz target and corpus replay for the navigation mesh cache. The input is a cache file's
// body; the harness seals it with the checksum (as a crafted file would be), so the fuzzer
// reaches the checks of counts and indices and, past them, Detour itself: the tiles are
// loaded, rebuilt from their layers and queried.
#include "engine/fuzz_corpus.h"
#include "engine/navigation/nav_cache.h"
#include "engine/navigation/nav_world.h"

#include <DetourNavMeshQuery.h>

#include <cstring>

namespace bw::test {

std::string NavCacheAnswer(std::string_view bytes) {
    std::vector<unsigned char> file(bytes.begin(), bytes.end());
    nav::SealCache(file);
    uint64_t key = 0;  // the file's own key, so that inputs are not refused for their name
    if (bytes.size() >= 24) std::memcpy(&key, bytes.data() + 16, sizeof key);
    nav::CacheContent c;
    std::string why;
    if (!nav::DecodeCache(file.data(), file.size(), key, c, &why)) return "refused: " + why;
    std::string answer = "cache: " + std::to_string(c.layers.size()) + " layers, " + std::to_string(c.meshTiles.size()) +
                         " mesh tiles";
    auto world = nav::NavWorld::Create(c.settings, c.grid, int(c.layers.size()));
    if (!world) return answer + "; no world";
    int layers = 0, tiles = 0;
    for (const nav::Blob& l : c.layers) layers += world->AddLayer(l);
    for (const nav::Blob& t : c.meshTiles) tiles += world->AddMeshTile(t);
    answer += "; loaded " + std::to_string(layers) + " layers, " + std::to_string(tiles) + " tiles, " +
              std::to_string(world->polygonCount()) + " polygons";
    const float centre[3] = {c.grid.orig[0] + 4, c.grid.orig[1] + 1, c.grid.orig[2] + 4}, extent[3] = {50, 50, 50};
    dtQueryFilter filter;
    dtPolyRef ref = 0;
    float nearest[3];
    world->query()->findNearestPoly(centre, extent, &filter, &ref, nearest);
    answer += ref ? "; found a polygon" : "; no polygon near";
    const bool rebuilt = world->BuildMeshTiles();
    answer += rebuilt ? "; rebuilt " + std::to_string(world->polygonCount()) + " polygons" : "; rebuild failed";
    return answer;
}

}  // namespace bw::test

BULWARK_FUZZ_TARGET(NavCacheFuzzCorpus, bw::test::NavCacheAnswer, "fuzz_corpus/cache")
