#pragma once
// Navigation geometry: the bake settings, the sources of the loaded scenes, the cache key and
// the world-space triangle soup the tiles are rasterised from.
#include "platform/mesh.h"
#include "platform/navigation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bw::nav {

/// Bake settings in world units, read from NavMeshSettings (see FindSettings).
struct BakeSettings {
    float radius = 0;
    float height = 0;
    float climb = 0;
    float slope = 0;
    float cellSize = 0;
    float cellHeight = 0;
    int tileSize = 0;

    int walkableHeight() const;  ///< cells
    int walkableClimb() const;   ///< cells
    int walkableRadius() const;  ///< cells
    int borderSize() const { return walkableRadius() + 3; }
    float tileWorldSize() const { return float(tileSize) * cellSize; }
};

/// The first NavMeshSettings of the loaded scenes, else its defaults (clamped to workable values).
BakeSettings FindSettings();
/// The settings of every mesh: the default first, then one per agent type (widest last).
std::vector<BakeSettings> FindAllSettings();

/// One contributing object: its mesh and where it stands.
struct Source {
    Matrix4x4 world;
    MeshPtr mesh;
    bool walkable = true;
    int area = 0;
};

/// Active NavMeshSource objects with a usable mesh, in scene order.
std::vector<Source> GatherSources();

/// Hash of the sources and the settings; equal keys build equal meshes.
uint64_t GeometryKey(const std::vector<Source>& sources, const BakeSettings& settings);

/// World-space triangles; walkable sources' triangles come first, each source's together.
/// A non-walkable source is solid: in every voxel column it touches, everything from its
/// lowest to its highest surface blocks (so the floor inside a building is no floor).
struct TriangleSoup {
    std::vector<float> verts;          ///< x, y, z per vertex
    std::vector<int> tris;             ///< three vertex indices per triangle
    std::vector<unsigned char> areas;  ///< Recast area per triangle (0: blocks only)
    std::vector<int> sourceOf;         ///< source index per triangle
    std::vector<bool> solid;           ///< per source
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};

    size_t triangleCount() const { return areas.size(); }
    bool empty() const { return areas.empty(); }
    static TriangleSoup Build(const std::vector<Source>& sources, const BakeSettings& settings);
};

/// Recast area id of a source area (0..15 -> 1..16); 0 is "not walkable".
inline unsigned char AreaId(int area) { return static_cast<unsigned char>(1 + (area < 0 ? 0 : area > 15 ? 15 : area)); }
/// Polygon flags of a Recast area id: one bit per source area.
inline unsigned short AreaFlags(unsigned char areaId) {
    return areaId >= 1 && areaId <= 16 ? static_cast<unsigned short>(1u << (areaId - 1)) : 0;
}

}  // namespace bw::nav
