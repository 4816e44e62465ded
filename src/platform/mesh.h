#pragma once
// Meshes: triangle data shared by rendering, physics (mesh colliders) and navigation (the
// walkable geometry), the procedural shapes the game is built from, and MeshFilter, the
// component that gives an object its mesh.
//
// Meshes are shared and read-only (MeshPtr), except an object's own copy (MeshFilter::ownMesh),
// which code may change in place through MeshData::SetPositions: every change that moves a
// vertex raises the mesh's version, and the renderer sends the GPU only the vertices changed
// since the version it holds, into the buffers it already has. Physics and navigation read a
// mesh when they build from it and do not follow later changes, nor do static batches
// (MeshRenderer::isStatic): a mesh that changes belongs on a renderer that is not static.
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

/// The vertices [first, first + count) of a mesh.
struct VertexRange {
    uint32_t first = 0, count = 0;
    uint32_t end() const { return first + count; }
};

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

    /// Replaces the positions and refreshes the bounds. With as many positions as before, the
    /// runs of vertices that moved are recorded and the version rises (an unchanged copy changes
    /// nothing); a different count starts a new layout (the GPU copy is sent whole). Returns the
    /// number of vertices that moved (every one for a new layout).
    size_t SetPositions(const std::vector<Vector3>& newPositions);
    /// Raised by every SetPositions that moved a vertex.
    uint32_t version = 0;
    /// The version at which the vertex count was last set (0: as built).
    uint32_t layoutVersion = 0;
    /// The runs moved by the step to `version`.
    std::vector<VertexRange> lastChanges;
    /// The span of the vertices moved after `since` (every vertex when the layout is newer):
    /// what a copy that holds version `since` must refresh.
    VertexRange ChangedSince(uint32_t since) const;
    /// Starts the history afresh at version 0 (a new copy that no one holds yet).
    void ResetChanges();

private:
    struct Step {
        uint32_t version;
        VertexRange span;
    };
    std::vector<Step> recent_;        // the spans of the last few steps, oldest first
    VertexRange sinceLayout_{};       // the span of every step since the layout was set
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

/// A box cut into `slices` equal slices along z, so that it can bend (a track run): size is
/// (width, thickness, length). Vertex layout, which authoring data relies on: ring k of
/// slices + 1 (z = -length / 2 + length * k / slices) holds the eight vertices 8k .. 8k + 7:
/// top (-x, +x), bottom (-x, +x), left side (top, bottom), right side (top, bottom); then the
/// back end's four (-z) and the front end's four (+z). u runs along the length (0 at the back,
/// 1 at the front), v across.
MeshPtr Belt(const Vector3& size, int slices);
}  // namespace Meshes

/// Gives its object a mesh. In data: {"type": "MeshFilter", "shape": "box", "size": [2, 1, 4]}.
/// Shapes: "box" (size), "sphere" (size.x = diameter), "cylinder" / "capsule" (size.x =
/// diameter, size.y = height), "cone" (size.x = diameter, size.y = height), "plane"
/// (size.x, size.z), "belt" (size, `segments` slices along z; see Meshes::Belt), "none" (code
/// sets the mesh).
class MeshFilter : public Behaviour {
public:
    std::string shape = "box";
    Vector3 size{1, 1, 1};
    int segments = 16;

    /// The mesh (built from shape and size on first use, or set by code).
    const MeshPtr& mesh();
    void SetMesh(MeshPtr m);
    /// The object's own copy of its mesh, made on the first call (nullptr without a mesh). Code
    /// may change it in place (MeshData::SetPositions); nothing else shares it. Copies of the
    /// object carry the shape, not the changes.
    std::shared_ptr<MeshData> ownMesh();
    void Awake() override;

private:
    MeshPtr mesh_;
    std::shared_ptr<MeshData> own_;
    std::string builtShape_;
    Vector3 builtSize_{0, 0, 0};
};

}  // namespace bw
