// The live navigation mesh and its tile cache.
#include "engine/navigation/nav_world.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bw::nav {

namespace {

/// Layers are small and the cache file is local: they are kept as they are.
struct StoreCompressor : dtTileCacheCompressor {
    // Equals the input size because Copy stores the bytes unchanged, so a buffer of this size fits
    // any layer.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        return Copy(buffer, bufferSize, compressed, maxCompressedSize, compressedSize);
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        return Copy(compressed, compressedSize, buffer, maxBufferSize, bufferSize);
    }
    // Serves both directions, since the packed and the raw form are the same bytes. `written` is
    // set only on success, after the size has been checked against the target's capacity.
    static dtStatus Copy(const unsigned char* from, int size, unsigned char* to, int capacity, int* written) {
        if (size < 0 || size > capacity) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(to, from, size_t(size));
        *written = size;
        return DT_SUCCESS;
    }
};

constexpr int kMaxObstacles = 1024;
constexpr int kQueryNodes = 4096;
// Measured in cells, not world units: how far a simplified contour may stray from the voxel
// outline.
constexpr float kMaxSimplificationError = 1.3f;

// Detour releases tile data with dtFree once it owns it, so the copy has to come from dtAlloc and
// not from new or the vector. Returns null when out of memory.
unsigned char* DetourCopy(const Blob& b) {
    auto* data = static_cast<unsigned char*>(dtAlloc(b.size(), DT_ALLOC_PERM));
    if (data) std::memcpy(data, b.data(), b.size());
    return data;
}

}  // namespace

// One stateless instance serves all caches. Each cache keeps a raw pointer to it, which the static
// lifetime keeps valid.
dtTileCacheCompressor& LayerCompressor() {
    static StoreCompressor compressor;
    return compressor;
}

void LinearAlloc::reset() {
    top = 0;
    for (void* p : overflow) std::free(p);
    overflow.clear();
}

void* LinearAlloc::alloc(const size_t size) {
    // Rounds up to a multiple of 16, so `top` stays one too: 20 bytes take (20 + 15) & ~15 = 32.
    const size_t aligned = (size + 15) & ~size_t(15);
    if (top + aligned <= block.size()) {
        void* p = block.data() + top;
        top += aligned;
        return p;
    }
    // A tile larger than the block still builds, from the heap.
    void* p = std::malloc(aligned);
    // Remembered because free() does nothing here; reset() is what returns these blocks to the
    // heap. `top` stays put, so a later, smaller request can still use the block.
    if (p) overflow.push_back(p);
    return p;
}

void AreaFlagsProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) {
    for (int i = 0; i < params->polyCount; ++i) polyFlags[i] = AreaFlags(polyAreas[i]);
}

// The cache keeps raw pointers to alloc_ and process_, and the query one to the mesh. The world
// must therefore stay at its heap address, and the member order matters: the query and the cache
// are destroyed before what they point to.
std::unique_ptr<NavWorld> NavWorld::Create(const BakeSettings& s, const TileGrid& grid, int layerCount) {
    auto w = std::unique_ptr<NavWorld>(new NavWorld());
    w->settings_ = s;
    w->grid_ = grid;
    layerCount = std::max(layerCount, 1);

    dtTileCacheParams tcp{};
    dtVcopy(tcp.orig, grid.orig);
    tcp.cs = s.cellSize;
    tcp.ch = s.cellHeight;
    tcp.width = s.tileSize;
    tcp.height = s.tileSize;
    tcp.walkableHeight = s.height;
    tcp.walkableRadius = s.radius;
    tcp.walkableClimb = s.climb;
    tcp.maxSimplificationError = kMaxSimplificationError;
    tcp.maxTiles = layerCount;
    tcp.maxObstacles = kMaxObstacles;
    w->cache_.reset(dtAllocTileCache());
    if (!w->cache_ || dtStatusFailed(w->cache_->init(&tcp, &w->alloc_, &LayerCompressor(), &w->process_)))
        return nullptr;

    // Poly references hold salt, tile and polygon bits; the salt needs at least 10 of 32.
    const int tileBits = int(dtIlog2(dtNextPow2(unsigned(layerCount))));
    // With 16 tile bits, 22 - 16 = 6 bits are left, or 64 polygons per tile; a larger grid is
    // refused.
    if (tileBits > 16) return nullptr;
    dtNavMeshParams nmp{};
    dtVcopy(nmp.orig, grid.orig);
    // Origin and tile size must match those of the cache, so that a layer's tile coordinates name
    // the same place in the mesh.
    nmp.tileWidth = s.tileWorldSize();
    nmp.tileHeight = s.tileWorldSize();
    nmp.maxTiles = layerCount;
    // 300 layers round up to 512, which is 9 tile bits; 22 - 9 = 13 bits allow 8192 polygons per
    // tile and leave 10 for the salt. Small grids stop at 16 bits.
    nmp.maxPolys = 1 << std::min(16, 22 - tileBits);
    w->mesh_.reset(dtAllocNavMesh());
    if (!w->mesh_ || dtStatusFailed(w->mesh_->init(&nmp))) return nullptr;
    w->query_.reset(dtAllocNavMeshQuery());
    if (!w->query_ || dtStatusFailed(w->query_->init(w->mesh_.get(), kQueryNodes))) return nullptr;
    return w;
}

bool NavWorld::AddLayer(const Blob& layer) {
    if (layer.size() < sizeof(dtTileCacheLayerHeader)) return false;
    unsigned char* data = DetourCopy(layer);
    if (!data) return false;
    // Ownership passes to the cache only on success. On failure the copy is still ours to free.
    if (dtStatusFailed(cache_->addTile(data, int(layer.size()), DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
        dtFree(data);
        return false;
    }
    return true;
}

bool NavWorld::AddMeshTile(const Blob& tile) {
    if (tile.size() < sizeof(dtMeshHeader)) return false;
    unsigned char* data = DetourCopy(tile);
    if (!data) return false;
    if (dtStatusFailed(mesh_->addTile(data, int(tile.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(data);
        return false;
    }
    return true;
}

// Stops at the first failure and leaves the tiles built so far in the mesh. Building a tile
// replaces the one at its place, so a repeated call adds no duplicates.
bool NavWorld::BuildMeshTiles() {
    for (int i = 0; i < cache_->getTileCount(); ++i) {
        const dtCompressedTile* t = cache_->getTile(i);
        // Slots without a header are unused.
        if (!t || !t->header) continue;
        if (dtStatusFailed(cache_->buildNavMeshTile(cache_->getTileRef(t), mesh_.get()))) return false;
    }
    return true;
}

std::vector<Blob> NavWorld::Layers() const {
    std::vector<Blob> out;
    const dtTileCache& cache = *cache_;
    for (int i = 0; i < cache.getTileCount(); ++i) {
        const dtCompressedTile* t = cache.getTile(i);
        // The copied bytes include the header, so AddLayer can take them back as they are.
        if (t && t->header && t->data) out.emplace_back(t->data, t->data + t->dataSize);
    }
    return out;
}

std::vector<Blob> NavWorld::MeshTiles() const {
    std::vector<Blob> out;
    // The const reference is needed: on a non-const dtNavMesh the call would pick the private
    // overload of getTile.
    const dtNavMesh& mesh = *mesh_;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* t = mesh.getTile(i);
        if (t && t->header && t->data) out.emplace_back(t->data, t->data + t->dataSize);
    }
    return out;
}

// getMaxTiles is the capacity, so the used slots have to be counted by their headers.
int NavWorld::tileCount() const {
    int n = 0;
    const dtNavMesh& mesh = *mesh_;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* t = mesh.getTile(i); t && t->header) ++n;
    return n;
}

int NavWorld::polygonCount() const {
    int n = 0;
    const dtNavMesh& mesh = *mesh_;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* t = mesh.getTile(i); t && t->header) n += t->header->polyCount;
    return n;
}

}  // namespace bw::nav
