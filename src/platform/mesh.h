#pragma once
// Meshes: triangle data shared by rendering, physics (mesh colliders) and navigation (the
// walkable geometry), the procedural shapes the game is built from, and MeshFilter, the
// component that gives an object its mesh.
//
// Units are metres in the object's local space. Triangles wind clockwise seen from the front
// (left-handed world). Every generated mesh is centred on the origin unless its builder says
// otherwise; sizes are full extents (a box of size 2 spans -1..1).
#include "platform/scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bw {

struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;     ///< one per position (may be empty: computed flat)
    std::vector<Vector2> uvs;         ///< one per position (may be empty)
    std::vector<Color> colors;        ///< one per position (may be empty: white)
    std::vector<uint32_t> indices;    ///< three per triangle
    Bounds bounds{};                  ///< local bounds, filled by RecalculateBounds

    size_t triangleCount() const { return indices.size() / 3; }
    void RecalculateBounds();
    void RecalculateNormals();        ///< smooth normals from the triangles
    /// A stable hash of positions and indices (navigation caches by it).
    uint64_t Hash() const;
};

using MeshPtr = std::shared_ptr<const MeshData>;

/// Procedural shapes. Segment counts are clamped to sensible minimums.
namespace Meshes {
MeshPtr Box(const Vector3& size = {1, 1, 1});
MeshPtr Sphere(float radius = 0.5f, int segments = 16, int rings = 12);
MeshPtr Cylinder(float radius = 0.5f, float height = 2, int segments = 16);  ///< axis +Y
MeshPtr Capsule(float radius = 0.5f, float height = 2, int segments = 16);   ///< axis +Y, total height
MeshPtr Cone(float radius = 0.5f, float height = 1, int segments = 16);      ///< base at y = 0, tip at +height
MeshPtr Plane(const Vector2& size = {10, 10}, int subdivisions = 1);         ///< in XZ, facing +Y
/// A heightfield in XZ centred on the origin: heights[z * samplesX + x], `size` the XZ extent.
MeshPtr Heightfield(const std::vector<float>& heights, int samplesX, int samplesZ, const Vector2& size);
/// Builds a named shape with parameters (the MeshFilter's data form).
MeshPtr FromShape(const std::string& shape, const Vector3& size, int segments, std::string* error = nullptr);
}  // namespace Meshes

/// Gives its object a mesh. In data: {"type": "MeshFilter", "shape": "box", "size": [2, 1, 4]}.
/// Shapes: "box" (size), "sphere" (size.x = diameter), "cylinder" / "capsule" (size.x =
/// diameter, size.y = height), "cone" (size.x = diameter, size.y = height), "plane"
/// (size.x, size.z), "none" (code sets the mesh).
class MeshFilter : public Behaviour {
public:
    std::string shape = "box";
    Vector3 size{1, 1, 1};
    int segments = 16;

    /// The mesh (built from shape and size on first use, or set by code).
    const MeshPtr& mesh();
    void SetMesh(MeshPtr m);
    void Awake() override;

private:
    MeshPtr mesh_;
    std::string builtShape_;
    Vector3 builtSize_{0, 0, 0};
};

}  // namespace bw
