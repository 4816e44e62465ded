#pragma once
// The live navigation mesh: the Detour mesh, the tile cache that re-meshes carved tiles, and
// a query object for the static NavMesh calls.
#include "engine/navigation/nav_tiles.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <memory>
#include <vector>

namespace bw::nav {

/// The compressor the tile layers are packed with (they are stored as they are).
dtTileCacheCompressor& LayerCompressor();

struct DetourDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
    void operator()(dtTileCache* p) const { dtFreeTileCache(p); }
};
template <class T> using DtPtr = std::unique_ptr<T, DetourDeleter>;

/// Tile-cache scratch memory: one block reused per tile, reset by the cache before each tile.
struct LinearAlloc : dtTileCacheAlloc {
    std::vector<unsigned char> block = std::vector<unsigned char>(size_t(1) << 20);
    size_t top = 0;
    std::vector<void*> overflow;
    ~LinearAlloc() override { reset(); }
    void reset() override;
    void* alloc(const size_t size) override;
    void free(void*) override {}
};

/// Polygon flags from the polygon areas (one bit per source area).
struct AreaFlagsProcess : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override;
};

class NavWorld {
public:
    /// An empty mesh and cache for `layerCount` tile layers on `grid`.
    static std::unique_ptr<NavWorld> Create(const BakeSettings& settings, const TileGrid& grid, int layerCount);

    /// Hands a packed layer to the tile cache (copied). False when the data is not a layer.
    bool AddLayer(const Blob& layer);
    /// Adds a finished mesh tile (copied). False when the data is not a tile of this mesh.
    bool AddMeshTile(const Blob& tile);
    /// Meshes every layer of the tile cache.
    bool BuildMeshTiles();
    /// Copies of the packed layers and of the mesh tiles, for the disk cache.
    std::vector<Blob> Layers() const;
    std::vector<Blob> MeshTiles() const;

    int tileCount() const;
    int polygonCount() const;

    dtNavMesh* mesh() { return mesh_.get(); }
    dtTileCache* cache() { return cache_.get(); }
    dtNavMeshQuery* query() { return query_.get(); }
    const BakeSettings& settings() const { return settings_; }
    const TileGrid& grid() const { return grid_; }

private:
    BakeSettings settings_;
    TileGrid grid_;
    LinearAlloc alloc_;
    AreaFlagsProcess process_;
    DtPtr<dtNavMesh> mesh_;
    DtPtr<dtTileCache> cache_;
    DtPtr<dtNavMeshQuery> query_;
};

}  // namespace bw::nav
