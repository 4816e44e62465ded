#pragma once
// Tile building: rasterises the triangle soup tile by tile (Recast) into the compressed
// heightfield layers that the tile cache keeps and re-meshes when obstacles carve it.
#include "engine/navigation/nav_geometry.h"

#include <vector>

namespace bw::nav {

using Blob = std::vector<unsigned char>;

/// The tile grid over the geometry.
struct TileGrid {
    float orig[3] = {0, 0, 0};  ///< corner of tile (0, 0); y is the voxel origin
    int tilesX = 0;
    int tilesZ = 0;
};

/// Places the grid over the soup's bounds. Heights that are whole multiples of the cell
/// height land exactly on a voxel top (flat floors keep their true height).
TileGrid PlaceGrid(const TriangleSoup& soup, const BakeSettings& settings);

/// Builds every tile's layers (tile cache format, uncompressed) in grid order.
std::vector<Blob> BuildTileLayers(const TriangleSoup& soup, const BakeSettings& settings, const TileGrid& grid);

}  // namespace bw::nav
