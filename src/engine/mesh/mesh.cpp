// Mesh data helpers and the procedural shapes. Triangles wind clockwise seen from the front,
// so Cross(b - a, c - a) points out of the surface.
#include "platform/mesh.h"
#include "platform/system.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace bw {

// Builds procedural shapes as triangle meshes and tracks which vertices of a mesh have changed.
// The shape functions fill a Builder, whose Done sets the bounds; FromShape picks one by name and
// caches it, so MeshFilters with equal settings share a mesh. To edit vertices, code takes a
// private copy from ownMesh and passes new positions to SetPositions. That raises the version, and
// ChangedSince then tells a reader which range to refresh. SetPositions updates the bounds but
// leaves the normals as they were.
void MeshData::RecalculateBounds() {
    // With no vertices there is no positions[0] to start from.
    if (positions.empty()) {
        bounds = {};
        return;
    }
    Vector3 lo = positions[0], hi = positions[0];
    for (const Vector3& p : positions) {
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    bounds = Bounds::FromMinMax(lo, hi);
}

// Adds up the normals of the triangles round each vertex, then normalises. Only triangles that
// share an index are blended, so vertices doubled at a hard edge keep it sharp. One or two indices
// left over at the end are ignored.
void MeshData::RecalculateNormals() {
    normals.assign(positions.size(), Vector3::zero());
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // An index past the last vertex would reach outside the arrays, so that triangle adds
        // nothing.
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // Unnormalised: larger triangles weigh more.
        Vector3 n = Vector3::Cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) {
        Vector3 u = n.normalized();
        // A vertex used by no triangle, or only by triangles without area, has no direction of its
        // own and gets up.
        n = u.sqrMagnitude() > 0 ? u : Vector3::up();
    }
}

// Folds the raw bytes in one by one with xor and multiply, in the manner of FNV-1a. Normals and
// uvs take no part, so meshes that differ only there hash alike, while 0 and -0 hash differently.
uint64_t MeshData::Hash() const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    // The counts keep apart two meshes whose position and index bytes, joined end to end, would be
    // the same.
    uint64_t counts[2] = {positions.size(), indices.size()};
    mix(counts, sizeof counts);
    if (!positions.empty()) mix(positions.data(), positions.size() * sizeof(Vector3));
    if (!indices.empty()) mix(indices.data(), indices.size() * sizeof(uint32_t));
    return h;
}

namespace {

// The smallest range covering both, gap included: first 2 count 3 and first 10 count 1 give first
// 2 count 9. Empty ranges are passed over, because their first of 0 would otherwise pull the start
// down.
VertexRange Union(const VertexRange& a, const VertexRange& b) {
    if (a.count == 0) return b;
    if (b.count == 0) return a;
    const uint32_t lo = std::min(a.first, b.first);
    return {lo, std::max(a.end(), b.end()) - lo};
}

// How many single changes are remembered; a reader further behind gets the wider range kept since
// the last layout.
constexpr size_t kRecentSteps = 8;

}  // namespace

// Returns how many vertices changed. A different count is a new layout: the history is dropped and
// layoutVersion moves up, so older readers are told to take the whole mesh. With the same count
// only differing vertices are copied, and if none differ the version stays. Indices are not
// touched, so after a change of count the caller must see that they still fit.
size_t MeshData::SetPositions(const std::vector<Vector3>& newPositions) {
    lastChanges.clear();
    if (newPositions.size() != positions.size()) {
        positions = newPositions;
        layoutVersion = ++version;
        recent_.clear();
        sinceLayout_ = {};
        RecalculateBounds();
        return positions.size();
    }
    // Exact comparison: a vertex counts as moved when any bit of it changed.
    const auto same = [](const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    size_t moved = 0;
    const uint32_t n = uint32_t(positions.size());
    // Each pass skips one equal vertex or takes a whole run of changed ones: changes at 2, 3 and 7
    // give the runs {2, 2} and {7, 1}.
    for (uint32_t i = 0; i < n;) {
        if (same(positions[i], newPositions[i])) {
            ++i;
            continue;
        }
        VertexRange run{i, 0};
        for (; i < n && !same(positions[i], newPositions[i]); ++i) {
            positions[i] = newPositions[i];
            ++run.count;
        }
        lastChanges.push_back(run);
        moved += run.count;
    }
    if (moved == 0) return 0;
    ++version;
    // A step stores one span from the first run to the end of the last; the runs above give {2,
    // 6}, unchanged vertices between them included.
    const VertexRange span{lastChanges.front().first, lastChanges.back().end() - lastChanges.front().first};
    // Dropping the oldest keeps the versions in rising order, and ChangedSince judges by the first
    // one how far back the steps reach.
    if (recent_.size() == kRecentSteps) recent_.erase(recent_.begin());
    recent_.push_back({version, span});
    sinceLayout_ = Union(sinceLayout_, span);
    RecalculateBounds();
    return moved;
}

// For a mesh just copied from another: without it the copy would go on reporting the changes of
// its source.
void MeshData::ResetChanges() {
    version = layoutVersion = 0;
    lastChanges.clear();
    recent_.clear();
    sinceLayout_ = {};
}

// since is the version the reader last saw. With layoutVersion 1, version 12 and steps 5 to 12
// kept, a reader at 4 gets the union of those steps, one at 3 gets sinceLayout_ because step 4 is
// gone, one at 0 gets every vertex, and one at 12 gets an empty range.
VertexRange MeshData::ChangedSince(uint32_t since) const {
    if (since >= version) return {};
    if (since < layoutVersion) return {0, uint32_t(positions.size())};
    if (recent_.empty() || recent_.front().version > since + 1) return sinceLayout_;  // older than the steps kept
    VertexRange span;
    for (const Step& s : recent_)
        if (s.version > since) span = Union(span, s.span);
    return span;
}

namespace {

/// Builds a mesh vertex by vertex.
struct Builder {
    std::shared_ptr<MeshData> m = std::make_shared<MeshData>();

    // Positions, normals and uvs grow together, so the returned index serves all three.
    uint32_t Vertex(const Vector3& p, const Vector3& n, const Vector2& uv) {
        m->positions.push_back(p);
        m->normals.push_back(n);
        m->uvs.push_back(uv);
        return uint32_t(m->positions.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) { m->indices.insert(m->indices.end(), {a, b, c}); }
    /// A flat quad; corners clockwise seen from the front.
    void Quad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
        // One normal from the first three corners serves all four, so the corners must lie in one
        // plane.
        Vector3 n = Vector3::Cross(p1 - p0, p2 - p0).normalized();
        uint32_t a = Vertex(p0, n, {0, 0}), b = Vertex(p1, n, {0, 1}), c = Vertex(p2, n, {1, 1}), d = Vertex(p3, n, {1, 0});
        Tri(a, b, c);
        Tri(a, c, d);
    }
    MeshPtr Done() {
        m->RecalculateBounds();
        return m;
    }
};

Vector3 OnCircle(float angleRad, float radius, float y) {
    // Angle 0 at +Z, increasing toward +X.
    return {Mathf::Sin(angleRad) * radius, y, Mathf::Cos(angleRad) * radius};
}

/// A ring-and-segment surface of revolution about +Y. profile[i] = (radius, y, normal radial, normal y).
void Revolve(Builder& b, const std::vector<Vector4>& profile, int segments, float vStart, float vEnd) {
    // Counting from the vertices already present lets several surfaces go into one builder.
    uint32_t base = uint32_t(b.m->positions.size());
    int rows = int(profile.size());
    for (int r = 0; r < rows; ++r) {
        const Vector4& p = profile[size_t(r)];
        float v = rows > 1 ? vStart + (vEnd - vStart) * float(r) / float(rows - 1) : vStart;
        // One vertex more than there are segments: the last lies on the first but has u = 1
        // instead of 0, so the texture does not run backwards across the seam.
        for (int s = 0; s <= segments; ++s) {
            float u = float(s) / float(segments);
            float a = u * 2 * Mathf::PI;
            Vector3 pos = OnCircle(a, p.x, p.y);
            // OnCircle turns the profile's normal by the same angle as its position.
            Vector3 n = OnCircle(a, p.z, p.w).normalized();
            b.Vertex(pos, n, {u, v});
        }
    }
    uint32_t stride = uint32_t(segments + 1);
    for (int r = 0; r + 1 < rows; ++r) {
        for (int s = 0; s < segments; ++s) {
            // Rows go upward and the angle turns +Z toward +X: (a, a+1, above a) is clockwise seen from outside.
            uint32_t a = base + uint32_t(r) * stride + uint32_t(s);
            uint32_t bb = a + 1;
            uint32_t c = a + stride;
            uint32_t d = c + 1;
            // A cell is two triangles, one with an edge on each row. Where a row's radius is 0
            // that edge shrinks to a point, so its triangle is left out.
            if (profile[size_t(r)].x > 1e-6f) b.Tri(a, bb, c);
            if (profile[size_t(r + 1)].x > 1e-6f) b.Tri(bb, d, c);
        }
    }
}

/// A flat disc at height y facing up (+1) or down (-1).
void Disc(Builder& b, float radius, float y, float facing, int segments) {
    Vector3 n{0, facing, 0};
    // The disc has its own centre and rim and shares no vertex with the side it closes, so the
    // edge between them stays sharp.
    uint32_t centre = b.Vertex({0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = uint32_t(b.m->positions.size());
    for (int s = 0; s <= segments; ++s) {
        float a = float(s) / float(segments) * 2 * Mathf::PI;
        Vector3 p = OnCircle(a, radius, y);
        b.Vertex(p, n, {0.5f + 0.5f * Mathf::Sin(a), 0.5f + 0.5f * Mathf::Cos(a)});
    }
    for (int s = 0; s < segments; ++s) {
        uint32_t p0 = first + uint32_t(s), p1 = p0 + 1;
        // Seen from above, increasing angle (+Z toward +X) runs clockwise.
        if (facing > 0) b.Tri(centre, p0, p1);
        else b.Tri(centre, p1, p0);
    }
}

}  // namespace

namespace Meshes {

// Six separate quads make 24 vertices, because each face needs its own normal at the corners.
MeshPtr Box(const Vector3& size) {
    Builder b;
    Vector3 h = size * 0.5f;
    const Vector3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const Vector3& n : normals) {
        // v is "up" on the face and u = n x v is "right" seen from outside: corners
        // c-u-v, c-u+v, c+u+v, c+u-v then run clockwise.
        Vector3 v = Mathf::Abs(n.y) > 0.5f ? Vector3::forward() : Vector3::up();
        // For the +Z face v is (0, 1, 0) and u is (-1, 0, 0), which is to the right for someone
        // looking at that face from outside.
        Vector3 u = Vector3::Cross(n, v);
        Vector3 c = Vector3::Scale(n, h), du = Vector3::Scale(u, h), dv = Vector3::Scale(v, h);
        b.Quad(c - du - dv, c - du + dv, c + du + dv, c + du - dv);
    }
    return b.Done();
}

// Revolves a half circle from the bottom pole to the top one. Fewer than 3 segments or 2 rings
// would enclose no volume, so lower values are raised.
MeshPtr Sphere(float radius, int segments, int rings) {
    segments = std::max(segments, 3);
    rings = std::max(rings, 2);
    std::vector<Vector4> profile;
    for (int r = 0; r <= rings; ++r) {
        float t = float(r) / float(rings);           // 0 bottom, 1 top
        float phi = -Mathf::PI / 2 + t * Mathf::PI;  // latitude
        float c = Mathf::Cos(phi), s = Mathf::Sin(phi);
        profile.push_back({radius * c, radius * s, c, s});
    }
    // The cosine at the poles is not exactly 0 in floating point, and a large radius could lift
    // the rest above Revolve's threshold. A true 0 closes the poles.
    profile.front().x = profile.back().x = 0;
    Builder b;
    Revolve(b, profile, segments, 0, 1);
    return b.Done();
}

// Centred on the origin. The side's normals are horizontal, and each disc adds vertices with its
// own vertical normal.
MeshPtr Cylinder(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    float h = height * 0.5f;
    Builder b;
    Revolve(b, {{radius, -h, 1, 0}, {radius, h, 1, 0}}, segments, 0, 1);
    Disc(b, radius, h, 1, segments);
    Disc(b, radius, -h, -1, segments);
    return b.Done();
}

MeshPtr Capsule(float radius, float height, int segments) {
    segments = std::max(segments, 4);
    height = std::max(height, 2 * radius);
    float half = height * 0.5f - radius;  // centre of each cap
    int capRings = std::max(segments / 4, 2);
    std::vector<Vector4> profile;
    for (int r = 0; r <= capRings; ++r) {
        float phi = -Mathf::PI / 2 + float(r) / float(capRings) * (Mathf::PI / 2);
        float c = Mathf::Cos(phi), s = Mathf::Sin(phi);
        profile.push_back({radius * c, -half + radius * s, c, s});
    }
    // Starts again at the equator, so that ring exists twice, at -half and at half; the strip
    // Revolve lays between the two is the straight side.
    for (int r = 0; r <= capRings; ++r) {
        float phi = float(r) / float(capRings) * (Mathf::PI / 2);
        float c = Mathf::Cos(phi), s = Mathf::Sin(phi);
        profile.push_back({radius * c, half + radius * s, c, s});
    }
    profile.front().x = profile.back().x = 0;
    Builder b;
    Revolve(b, profile, segments, 0, 1);
    return b.Done();
}

// Stands on y = 0 with its tip at height, unlike the cylinder and the capsule, which are centred.
MeshPtr Cone(float radius, float height, int segments) {
    segments = std::max(segments, 3);
    float slant = Mathf::Sqrt(radius * radius + height * height);
    // The normal is at right angles to the slope: radius 3 and height 4 give slant 5 and a normal
    // of 0.8 outward and 0.6 up. The fallback avoids dividing by zero when both sizes are 0.
    float nr = slant > 0 ? height / slant : 1, ny = slant > 0 ? radius / slant : 0;
    Builder b;
    // The tip row repeats per segment so each side keeps its own normal.
    Revolve(b, {{radius, 0, nr, ny}, {0, height, nr, ny}}, segments, 0, 1);
    Disc(b, radius, 0, -1, segments);
    return b.Done();
}

// size.y is the extent along z. The clamp limits the grid to 257 * 257 = 66049 vertices.
MeshPtr Plane(const Vector2& size, int subdivisions) {
    subdivisions = std::clamp(subdivisions, 1, 256);
    Builder b;
    int n = subdivisions;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float u = float(x) / float(n), v = float(z) / float(n);
            b.Vertex({(u - 0.5f) * size.x, 0, (v - 0.5f) * size.y}, Vector3::up(), {u, v});
        }
    uint32_t stride = uint32_t(n + 1);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            uint32_t a = uint32_t(z) * stride + uint32_t(x);
            // a=(x,z) -> a+stride=(x,z+1) -> (x+1,z+1): clockwise seen from above.
            b.Tri(a, a + stride, a + stride + 1);
            b.Tri(a, a + stride + 1, a + 1);
        }
    return b.Done();
}

// heights holds rows along x, one after another: in a grid 3 samples wide, x = 1, z = 2 is
// heights[7]. Values beyond the grid are ignored. Bad input is logged and gives an empty mesh, not
// null.
MeshPtr Heightfield(const std::vector<float>& heights, int samplesX, int samplesZ, const Vector2& size) {
    Builder b;
    // The tests for less than 2 come first, so a negative count is never converted to size_t.
    if (samplesX < 2 || samplesZ < 2 || heights.size() < size_t(samplesX) * size_t(samplesZ)) {
        Log::Error("Heightfield: needs at least 2x2 samples and samplesX * samplesZ heights");
        return b.Done();
    }
    for (int z = 0; z < samplesZ; ++z)
        for (int x = 0; x < samplesX; ++x) {
            float u = float(x) / float(samplesX - 1), v = float(z) / float(samplesZ - 1);
            float y = heights[size_t(z) * size_t(samplesX) + size_t(x)];
            b.Vertex({(u - 0.5f) * size.x, y, (v - 0.5f) * size.y}, Vector3::up(), {u, v});
        }
    uint32_t stride = uint32_t(samplesX);
    for (int z = 0; z + 1 < samplesZ; ++z)
        for (int x = 0; x + 1 < samplesX; ++x) {
            uint32_t a = uint32_t(z) * stride + uint32_t(x);
            b.Tri(a, a + stride, a + stride + 1);
            b.Tri(a, a + stride + 1, a + 1);
        }
    // Replaces the up normals set above. Neighbouring cells share vertices, so the slopes are
    // shaded smoothly.
    b.m->RecalculateNormals();
    return b.Done();
}

// A box cut into slices along z. Each cross-section has eight vertices, a pair for each of the
// four long faces, so the faces keep separate normals; u runs along the length.
MeshPtr Belt(const Vector3& size, int slices) {
    slices = std::clamp(slices, 1, 1024);
    const Vector3 h = size * 0.5f;
    Builder b;
    const auto z = [&](int k) { return -h.z + size.z * float(k) / float(slices); };
    for (int k = 0; k <= slices; ++k) {
        const float u = float(k) / float(slices), zk = z(k);
        b.Vertex({-h.x, h.y, zk}, Vector3::up(), {u, 0});
        b.Vertex({h.x, h.y, zk}, Vector3::up(), {u, 1});
        b.Vertex({-h.x, -h.y, zk}, Vector3::down(), {u, 0});
        b.Vertex({h.x, -h.y, zk}, Vector3::down(), {u, 1});
        b.Vertex({-h.x, h.y, zk}, Vector3::left(), {u, 0});
        b.Vertex({-h.x, -h.y, zk}, Vector3::left(), {u, 1});
        b.Vertex({h.x, h.y, zk}, Vector3::right(), {u, 0});
        b.Vertex({h.x, -h.y, zk}, Vector3::right(), {u, 1});
    }
    // Two triangles per face and slice, wound so that their normal points out.
    const auto quad = [&](uint32_t a, uint32_t c, uint32_t d, uint32_t e, const Vector3& out) {
        const auto& p = b.m->positions;
        // The corners go round the face as a, c, d, e. Swapping c and e reverses that order and so
        // turns both triangles, which lets callers list corners in either direction.
        if (Vector3::Dot(Vector3::Cross(p[c] - p[a], p[d] - p[a]), out) < 0) std::swap(c, e);
        b.Tri(a, c, d);
        b.Tri(a, d, e);
    };
    const Vector3 faces[4] = {Vector3::up(), Vector3::down(), Vector3::left(), Vector3::right()};
    for (int k = 0; k < slices; ++k)
        for (uint32_t f = 0; f < 4; ++f) {
            // The pairs were added in the order of faces: for slice 2 and the left face (f = 2)
            // the first vertex is 2 * 8 + 4 = 20, and its partner on the next cross-section is 28.
            const uint32_t a = uint32_t(k) * 8 + 2 * f, next = a + 8;
            quad(a, a + 1, next + 1, next, faces[f]);
        }
    for (int end = 0; end < 2; ++end) {
        const float zk = end ? h.z : -h.z;
        const Vector3 n = end ? Vector3::forward() : Vector3::back();
        const uint32_t a = b.Vertex({-h.x, -h.y, zk}, n, {0, 0});
        b.Vertex({-h.x, h.y, zk}, n, {0, 1});
        b.Vertex({h.x, h.y, zk}, n, {1, 1});
        b.Vertex({h.x, -h.y, zk}, n, {1, 0});
        quad(a, a + 1, a + 2, a + 3, n);
    }
    return b.Done();
}

// size is read per shape: x is the diameter of the round ones and y their height, except for the
// sphere, which uses x alone; the plane takes x and z. An unknown name returns null, fills error
// if one was passed, and is not cached.
MeshPtr FromShape(const std::string& shape, const Vector3& size, int segments, std::string* error) {
    // Shapes are immutable, so equal requests share one mesh (which also lets them instance).
    using Key = std::tuple<std::string, float, float, float, int>;
    static std::mutex mutex;
    static std::map<Key, MeshPtr> cache;
    // segments is part of the key even for a box or plane, which ignore it, so those may be stored
    // more than once.
    Key key{shape, size.x, size.y, size.z, segments};
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    MeshPtr m;
    if (shape == "box") m = Box(size);
    else if (shape == "sphere") m = Sphere(size.x * 0.5f, segments, std::max(segments * 3 / 4, 2));
    else if (shape == "cylinder") m = Cylinder(size.x * 0.5f, size.y, segments);
    else if (shape == "capsule") m = Capsule(size.x * 0.5f, size.y, segments);
    else if (shape == "cone") m = Cone(size.x * 0.5f, size.y, segments);
    else if (shape == "plane") m = Plane({size.x, size.z}, 1);
    else if (shape == "belt") m = Belt(size, segments);
    else {
        if (error) *error = "unknown mesh shape \"" + shape + "\"";
        return nullptr;
    }
    // The shape was built without the lock, so a slow one does not hold up other threads. If two
    // threads build the same one, emplace keeps the first and the other caller still gets its own
    // equal mesh.
    std::lock_guard lock(mutex);
    if (cache.size() > 4096) cache.clear();  // bounded: code that makes endless sizes still works
    cache.emplace(key, m);
    return m;
}

}  // namespace Meshes

// ---------------------------------------------------------------------------------------
// MeshFilter
// ---------------------------------------------------------------------------------------

const MeshPtr& MeshFilter::mesh() {
    // The mesh is rebuilt only when code changed the shape or its size since it was made.
    if (!(builtSize_ == size) || builtShape_ != shape) {
        // Here "none" means the mesh came from code: mesh_ stays, and the settings are noted so
        // that this branch is not taken again.
        if (shape == "none") {
            builtShape_ = shape;
            builtSize_ = size;
            return mesh_;
        }
        std::string error;
        MeshPtr m = Meshes::FromShape(shape, size, segments, &error);
        // Noted even when building failed, so an unknown shape is logged once and not on each
        // call; mesh_ is then null.
        builtShape_ = shape;
        builtSize_ = size;
        if (!m) Log::Error("MeshFilter on " + gameObject().name() + ": " + error);
        mesh_ = m;
        // A private copy made by ownMesh belonged to the old shape, so edits made to it end here.
        own_.reset();
    }
    return mesh_;
}

// Meshes from FromShape are shared, so editing one in place would change other objects; this swaps
// in a copy the first time. Calling mesh() first lets a changed shape or size drop an outdated
// copy. Returns null when there is no mesh to copy.
std::shared_ptr<MeshData> MeshFilter::ownMesh() {
    if (own_ && mesh() == own_) return own_;
    if (!mesh()) return nullptr;
    own_ = std::make_shared<MeshData>(*mesh_);
    own_->ResetChanges();
    mesh_ = own_;
    return own_;
}

// Sets the shape to "none" so that mesh() does not replace the given mesh with a built one.
// builtSize_ may still differ, but that branch of mesh() keeps mesh_.
void MeshFilter::SetMesh(MeshPtr m) {
    own_.reset();
    mesh_ = std::move(m);
    shape = "none";
    builtShape_ = shape;
}

// Builds the shape now, so an unknown name is logged at Awake and not at first use.
void MeshFilter::Awake() { mesh(); }

REGISTER_COMPONENT(MeshFilter, Fields(shape, size, segments));

}  // namespace bw
