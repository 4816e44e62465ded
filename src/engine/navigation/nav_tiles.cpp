// Tile building with Recast: rasterise, filter, erode by the agent radius, split into
// heightfield layers, and pack each layer for the tile cache.
#include "engine/navigation/nav_tiles.h"

#include "engine/navigation/nav_world.h"

#include <Recast.h>
#include <DetourAlloc.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace bw::nav {

namespace {

// Recast objects must go back through their own free functions. With one overload for each type, a
// single pointer template serves all three, and the early returns in BuildTile leak nothing.
struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};
template <class T> using RcPtr = std::unique_ptr<T, HeightfieldDeleter>;

// Holds what all tiles share. The x and z bounds stay zero until BuildTile sets them. Width and
// height include the border on both sides: a tile of 48 cells with a border of 4 gives 56. Two
// extra voxels leave room above the highest vertex.
rcConfig BaseConfig(const BakeSettings& s, const TriangleSoup& soup, const TileGrid& grid) {
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.slope;
    cfg.walkableHeight = s.walkableHeight();
    cfg.walkableClimb = s.walkableClimb();
    cfg.walkableRadius = s.walkableRadius();
    cfg.tileSize = s.tileSize;
    cfg.borderSize = s.borderSize();
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.maxVertsPerPoly = 6;
    cfg.bmin[1] = grid.orig[1];
    cfg.bmax[1] = soup.bmax[1] + s.cellHeight * 2;
    return cfg;
}

/// Triangles overlapping each tile (with its border), in soup order.
std::vector<std::vector<int>> BucketTriangles(const TriangleSoup& soup, const BakeSettings& s, const TileGrid& grid) {
    std::vector<std::vector<int>> buckets(size_t(grid.tilesX) * size_t(grid.tilesZ));
    const float tws = s.tileWorldSize();
    const float border = float(s.borderSize()) * s.cellSize;
    // Going through the triangles in order keeps each bucket in soup order, which BuildTile relies
    // on to find a solid's triangles in one run.
    for (size_t t = 0; t < soup.triangleCount(); ++t) {
        // Index 0 is x and index 1 is z; height plays no part in choosing tiles.
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const float* v = &soup.verts[size_t(soup.tris[t * 3 + size_t(k)]) * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        // Widening by the border puts a triangle near a seam into both tiles. With tiles 10 wide,
        // a border of 1 and the origin at 0, a triangle from x = 9.5 to 9.8 gives 0.85 and 1.08,
        // so tiles 0 and 1. The clamps keep geometry on the grid's outer edge inside the last
        // tile.
        int x0 = std::max(0, int(std::floor((lo[0] - grid.orig[0] - border) / tws)));
        int x1 = std::min(grid.tilesX - 1, int(std::floor((hi[0] - grid.orig[0] + border) / tws)));
        int z0 = std::max(0, int(std::floor((lo[1] - grid.orig[2] - border) / tws)));
        int z1 = std::min(grid.tilesZ - 1, int(std::floor((hi[1] - grid.orig[2] + border) / tws)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) buckets[size_t(z) * size_t(grid.tilesX) + size_t(x)].push_back(int(t));
    }
    return buckets;
}

// Appends one blob per layer. A layer that fails to pack is skipped and the others are kept.
void PackLayers(const rcHeightfieldLayerSet& lset, int tx, int tz, std::vector<Blob>& out) {
    for (int i = 0; i < lset.nlayers && i < 255; ++i) {
        const rcHeightfieldLayer& layer = lset.layers[i];
        dtTileCacheLayerHeader header{};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        // Detour calls the second tile coordinate y, but it runs along world z.
        header.ty = tz;
        header.tlayer = i;
        for (int k = 0; k < 3; ++k) {
            header.bmin[k] = layer.bmin[k];
            header.bmax[k] = layer.bmax[k];
        }
        // The header stores these sizes in single bytes, so a layer can be at most 255 cells on a
        // side.
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        unsigned char* data = nullptr;
        int size = 0;
        if (dtStatusFailed(dtBuildTileCacheLayer(&LayerCompressor(), &header, layer.heights, layer.areas, layer.cons,
                                                 &data, &size)))
            continue;
        // The buffer comes from Detour's allocator, so it is copied into the blob and then
        // released with dtFree.
        out.emplace_back(data, data + size);
        dtFree(data);
    }
}

/// Moves what one solid source left in `scratch` into `hf` as one blocking span per column,
/// from its lowest to its highest voxel, and empties `scratch` for the next source.
void FillSolid(rcContext& ctx, rcHeightfield& scratch, rcHeightfield& hf, int flagMergeThr) {
    for (int z = 0; z < scratch.height; ++z)
        for (int x = 0; x < scratch.width; ++x) {
            // A reference into the column table, so that clearing `head` below really empties the
            // column.
            rcSpan*& head = scratch.spans[x + z * scratch.width];
            if (!head) continue;
            // Spans in a column are sorted from the bottom up, so the first one has the lowest
            // voxel. Spans 2 to 3 and 9 to 10 become one from 2 to 10, which closes the hollow
            // inside the solid.
            unsigned smin = head->smin, smax = head->smax;
            rcSpan* s = head;
            while (true) {
                smax = std::max(smax, unsigned(s->smax));
                if (!s->next) break;
                s = s->next;
            }
            // The null area makes the span an obstacle without a walkable top of its own.
            rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax),
                      RC_NULL_AREA, flagMergeThr);
            // `s` is the column's last span here, so the whole list is hooked onto the free list
            // in one step and the next source reuses its memory.
            s->next = scratch.freelist;
            scratch.freelist = head;
            head = nullptr;
        }
}

void Rasterize(rcContext& ctx, const TriangleSoup& soup, int t, rcHeightfield& hf, int flagMergeThr) {
    const int* idx = &soup.tris[size_t(t) * 3];
    rcRasterizeTriangle(&ctx, &soup.verts[size_t(idx[0]) * 3], &soup.verts[size_t(idx[1]) * 3],
                        &soup.verts[size_t(idx[2]) * 3], soup.areas[size_t(t)], hf, flagMergeThr);
}

// Takes `cfg` by value because it fills in the bounds of this one tile. If a Recast step fails, it
// returns without adding layers and the tile stays empty.
void BuildTile(rcContext& ctx, rcConfig cfg, const TriangleSoup& soup, const std::vector<int>& tris,
               const BakeSettings& s, const TileGrid& grid, int tx, int tz, std::vector<Blob>& out) {
    if (tris.empty()) return;
    const float tws = s.tileWorldSize();
    const float border = float(cfg.borderSize) * cfg.cs;
    // The bounds reach past the tile by the border on each side. With the origin at 0, tiles 10
    // wide and a border of 1, tile 2 covers 19 to 31.
    cfg.bmin[0] = grid.orig[0] + float(tx) * tws - border;
    cfg.bmin[2] = grid.orig[2] + float(tz) * tws - border;
    cfg.bmax[0] = grid.orig[0] + float(tx + 1) * tws + border;
    cfg.bmax[2] = grid.orig[2] + float(tz + 1) * tws + border;

    RcPtr<rcHeightfield> hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return;
    // Allocated at the first solid source and shared by the later ones, since FillSolid leaves it
    // empty.
    RcPtr<rcHeightfield> scratch;
    // The loop header does not advance `i`; both branches do, by one triangle or by the whole run
    // of a solid source.
    for (size_t i = 0; i < tris.size();) {
        const int source = soup.sourceOf[size_t(tris[i])];
        if (!soup.solid[size_t(source)]) {
            Rasterize(ctx, soup, tris[i++], *hf, cfg.walkableClimb);
            continue;
        }
        if (!scratch) {
            scratch.reset(rcAllocHeightfield());
            if (!scratch ||
                !rcCreateHeightfield(&ctx, *scratch, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
                return;
        }
        // A solid's triangles must be collected before the fill, because its lowest and highest
        // voxels in a column can come from different triangles.
        for (; i < tris.size() && soup.sourceOf[size_t(tris[i])] == source; ++i)
            Rasterize(ctx, soup, tris[i], *scratch, cfg.walkableClimb);
        FillSolid(ctx, *scratch, *hf, cfg.walkableClimb);
    }
    // This filter can make spans walkable again, so it runs before the two that take walkability
    // away. Run later, it could restore ledges they had rejected.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

    RcPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) return;
    // The compact heightfield now holds all that the later steps need, so the larger one is freed
    // early.
    hf.reset();
    // Erosion also eats inward from the heightfield's own edge. The border takes that loss, so no
    // false gap opens along the seam between tiles.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return;
    RcPtr<rcHeightfieldLayerSet> lset(rcAllocHeightfieldLayerSet());
    // Passing the border size leaves the border out of the layers, so neighbouring tiles meet
    // without overlapping.
    if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, cfg.borderSize, cfg.walkableHeight, *lset)) return;
    PackLayers(*lset, tx, tz, out);
}

}  // namespace

TileGrid PlaceGrid(const TriangleSoup& soup, const BakeSettings& s) {
    TileGrid g;
    const float tws = s.tileWorldSize();
    g.orig[0] = soup.bmin[0];
    g.orig[2] = soup.bmin[2];
    // A voxel top lies at orig.y + k * ch. Starting just below a whole multiple of ch puts
    // the top of a surface at height j * ch at j * ch + 1% of a cell instead of up to a cell
    // above it.
    const float ch = s.cellHeight;
    // With cells 0.5 high and a lowest point at 1.2, this gives 1.0 - 0.495 = 0.505. Voxel tops
    // then fall at 1.005, 1.505 and so on, just above the multiples of 0.5.
    g.orig[1] = std::floor(soup.bmin[1] / ch) * ch - ch * 0.99f;
    // Rounds up so that the last tile covers the remainder: 25 units with tiles of 10 need 3.
    // Geometry without extent along an axis still gets one tile.
    g.tilesX = std::max(1, int(std::ceil((soup.bmax[0] - soup.bmin[0]) / tws)));
    g.tilesZ = std::max(1, int(std::ceil((soup.bmax[2] - soup.bmin[2]) / tws)));
    return g;
}

// Layers come out tile by tile, with x running fastest to match the bucket index. Tiles without
// walkable ground may add nothing, and BuildFresh reads an empty result as no mesh.
std::vector<Blob> BuildTileLayers(const TriangleSoup& soup, const BakeSettings& s, const TileGrid& grid) {
    std::vector<Blob> out;
    if (soup.empty()) return out;
    // False turns off Recast's logging and timers.
    rcContext ctx(false);
    const rcConfig base = BaseConfig(s, soup, grid);
    const auto buckets = BucketTriangles(soup, s, grid);
    for (int tz = 0; tz < grid.tilesZ; ++tz)
        for (int tx = 0; tx < grid.tilesX; ++tx)
            BuildTile(ctx, base, soup, buckets[size_t(tz) * size_t(grid.tilesX) + size_t(tx)], s, grid, tx, tz, out);
    return out;
}

}  // namespace bw::nav
