// Navigation geometry: settings, sources, the cache key and the world-space triangles.
#include "engine/navigation/nav_geometry.h"

#include "platform/system.h"

#include <DetourNavMesh.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace bw::nav {

namespace {

// Bump when the build pipeline changes what it produces for the same input.
constexpr uint64_t kPipelineVersion = 3;

/// 64-bit hash fed in 8-byte words (splitmix64 finaliser per word).
class Hasher {
public:
    // The old state is mixed in with each word, so the result depends on the order of the calls.
    void Word(uint64_t w) {
        h_ ^= w + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        h_ ^= h_ >> 30;
        h_ *= 0xbf58476d1ce4e5b9ull;
        h_ ^= h_ >> 27;
        h_ *= 0x94d049bb133111ebull;
        h_ ^= h_ >> 31;
    }
    // The length goes in first, so the zero padding of the tail cannot be mistaken for data, and
    // neighbouring blocks stay apart. 12 bytes give three words: the length, one full word and one
    // padded word.
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        Word(n);
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            Word(w);
        }
        if (n) {
            uint64_t w = 0;
            std::memcpy(&w, p, n);
            Word(w);
        }
    }
    // Hashes the bit pattern without tolerance: 0.0 and -0.0 give different keys.
    void Float(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Word(u);
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0x6a09e667f3bcc909ull;
};

// Only positions and indices count, so a change to other mesh data keeps the key.
uint64_t MeshHash(const MeshData& m) {
    Hasher h;
    if (!m.positions.empty()) h.Bytes(m.positions.data(), m.positions.size() * sizeof(Vector3));
    if (!m.indices.empty()) h.Bytes(m.indices.data(), m.indices.size() * sizeof(uint32_t));
    return h.value();
}

}  // namespace

// Rounded up, so the agent needs at least its real height: 2.0 over cells of 0.3 gives 7. The
// divisor is above zero once Clamped has run.
int BakeSettings::walkableHeight() const { return int(std::ceil(height / cellHeight)); }
// Rounded down, so a step is not made higher than allowed: 0.5 over cells of 0.2 gives 2.
int BakeSettings::walkableClimb() const { return int(std::floor(climb / cellHeight)); }
// Rounded up to keep the full distance from walls: 0.5 over cells of 0.2 gives 3.
int BakeSettings::walkableRadius() const { return int(std::ceil(radius / cellSize)); }

namespace {
const NavMeshSettings& SceneSettings() {
    const NavMeshSettings* c = GameObject::FindObjectOfType<NavMeshSettings>();
    return c ? *c : static_cast<const NavMeshSettings&>(TypeRegistry::Of<NavMeshSettings>().prototype());
}

BakeSettings Clamped(const NavMeshSettings* c, float radius, float height) {
    BakeSettings s;
    s.radius = std::clamp(radius, 0.0f, 10.0f);
    s.height = std::clamp(height, 0.1f, 50.0f);
    s.climb = std::clamp(c->agentMaxClimb, 0.0f, 10.0f);
    s.slope = std::clamp(c->agentMaxSlope, 0.0f, 89.0f);
    s.cellSize = std::clamp(c->cellSize, 0.05f, 2.0f);
    s.cellHeight = std::clamp(c->cellHeight, 0.02f, 1.0f);
    s.tileSize = std::clamp(c->tileSize, 16, 255);
    // The voxel height must leave room for at least three cells of clearance.
    s.height = std::max(s.height, 3 * s.cellHeight);
    return s;
}
}  // namespace

BakeSettings FindSettings() {
    const NavMeshSettings& c = SceneSettings();
    return Clamped(&c, c.agentRadius, c.agentHeight);
}

std::vector<BakeSettings> FindAllSettings() {
    const NavMeshSettings& c = SceneSettings();
    std::vector<BakeSettings> out{Clamped(&c, c.agentRadius, c.agentHeight)};
    // Widths are compared in cells, not units. With cells of 0.2 and a default radius of 0.5 (3
    // cells), a type of 0.55 also needs 3 and is dropped, while 0.7 needs 4 and is kept.
    for (const NavMeshAgentType& t : c.agentTypes) {
        const BakeSettings s = Clamped(&c, t.radius, t.height);
        // A type no wider than the default walks the default mesh.
        if (s.walkableRadius() > out[0].walkableRadius()) out.push_back(s);
    }
    // Starts after the first entry, because the default must stay at index 0. Types of equal
    // radius keep their listed order.
    std::stable_sort(out.begin() + 1, out.end(), [](const BakeSettings& a, const BakeSettings& b) { return a.radius < b.radius; });
    return out;
}

std::vector<Source> GatherSources() {
    std::vector<Source> out;
    for (NavMeshSource* s : GameObject::FindObjectsOfType<NavMeshSource>()) {
        if (!s->isActiveAndEnabled()) continue;
        auto* filter = s->GetComponent<MeshFilter>();
        if (!filter) {
            Log::Warning("NavMeshSource on '" + s->gameObject().name() +
                         "' has no MeshFilter; it is left out of the navigation mesh");
            continue;
        }
        MeshPtr mesh = filter->mesh();
        // Fewer than three indices cannot form a triangle.
        if (!mesh || mesh->indices.size() < 3) continue;
        out.push_back({s->transform().localToWorldMatrix(), std::move(mesh), s->walkable, s->area});
    }
    return out;
}

// Must cover whatever influences the build: an input left out here could change while the old
// cache still matches. The order of the sources counts too.
uint64_t GeometryKey(const std::vector<Source>& sources, const BakeSettings& settings) {
    Hasher h;
    h.Word(kPipelineVersion);
    // A Detour version with another data format gives other keys.
    h.Word(uint64_t(DT_NAVMESH_VERSION) << 32 | uint64_t(DT_TILECACHE_VERSION));
    for (float f : {settings.radius, settings.height, settings.climb, settings.slope, settings.cellSize,
                    settings.cellHeight})
        h.Float(f);
    h.Word(uint64_t(settings.tileSize));
    // Hashes a mesh shared by several sources only once. The pointer serves just for the lookup
    // and does not enter the key, since addresses differ between runs.
    std::unordered_map<const MeshData*, uint64_t> meshHashes;
    h.Word(sources.size());
    for (const Source& s : sources) {
        auto [it, added] = meshHashes.try_emplace(s.mesh.get(), 0);
        if (added) it->second = MeshHash(*s.mesh);
        h.Word(it->second);
        h.Bytes(s.world.m, sizeof s.world.m);
        // The cast to uint32_t stops sign extension: an area of -1 would otherwise set the upper
        // half too and hide the walkable bit.
        h.Word(uint64_t(s.walkable) << 32 | uint64_t(uint32_t(s.area)));
    }
    return h.value();
}

namespace {

void AppendSource(const Source& s, float cosSlope, TriangleSoup& soup) {
    const MeshData& m = *s.mesh;
    // Mesh indices start at 0 for each source, so they are shifted by the vertices already in the
    // soup.
    const int base = int(soup.verts.size() / 3);
    for (const Vector3& p : m.positions) {
        Vector3 w = s.world.MultiplyPoint3x4(p);
        soup.verts.insert(soup.verts.end(), {w.x, w.y, w.z});
    }
    // A mirrored transform turns the winding over; swap two corners to keep normals outward.
    const bool mirrored = s.world.determinant() < 0;
    const unsigned char area = s.walkable ? AreaId(s.area) : 0;
    const size_t count = m.positions.size();
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        // A triangle with an index outside the mesh is skipped; the rest of the source is still
        // used.
        if (a >= count || b >= count || c >= count) continue;
        if (mirrored) std::swap(b, c);
        // These pointers stay valid because verts no longer grows inside this loop.
        const float* va = &soup.verts[size_t(base + int(a)) * 3];
        const float* vb = &soup.verts[size_t(base + int(b)) * 3];
        const float* vc = &soup.verts[size_t(base + int(c)) * 3];
        Vector3 e0{vb[0] - va[0], vb[1] - va[1], vb[2] - va[2]};
        Vector3 e1{vc[0] - va[0], vc[1] - va[1], vc[2] - va[2]};
        Vector3 n = Vector3::Cross(e0, e1);
        float len = n.magnitude();
        // Drops triangles without area; written this way round it also catches a NaN length.
        if (!(len > 0)) continue;
        soup.tris.insert(soup.tris.end(), {base + int(a), base + int(b), base + int(c)});
        // n.y / len is the cosine of the slope, compared here without dividing. At a limit of 45
        // degrees (0.707), the normal (0, 4, 3) has length 5 and passes with 4 > 3.54, while (0,
        // 3, 4) fails and only blocks.
        soup.areas.push_back(area && n.y > cosSlope * len ? area : 0);
        // solid gets its entry after the loop, so its size is the index of the current source.
        // That index follows the order of appending, not the order in `sources`.
        soup.sourceOf.push_back(int(soup.solid.size()));
    }
    // Added even if no triangle was kept, so that solid and sourceOf stay in step.
    soup.solid.push_back(!s.walkable);
}

}  // namespace

TriangleSoup TriangleSoup::Build(const std::vector<Source>& sources, const BakeSettings& settings) {
    TriangleSoup soup;
    const float cosSlope = std::cos(settings.slope * Mathf::Deg2Rad);
    // Walkable sources first: a solid blocker merged over a floor then keeps its own
    // (non-walkable) top, where the other order would let the floor's flag win.
    for (bool pass : {true, false})
        for (const Source& s : sources)
            if (s.walkable == pass) AppendSource(s, cosSlope, soup);
    // Without vertices the bounds keep their zeros, and there is no first vertex to read below.
    if (soup.verts.empty()) return soup;
    // Starting from a real vertex keeps the origin out of the box when the geometry lies far from
    // it.
    for (int i = 0; i < 3; ++i) soup.bmin[i] = soup.bmax[i] = soup.verts[size_t(i)];
    // Covers vertices of skipped triangles too, so the box can be larger than the triangles need.
    for (size_t v = 0; v < soup.verts.size(); v += 3)
        for (int i = 0; i < 3; ++i) {
            soup.bmin[i] = std::min(soup.bmin[i], soup.verts[v + size_t(i)]);
            soup.bmax[i] = std::max(soup.bmax[i], soup.verts[v + size_t(i)]);
        }
    return soup;
}

}  // namespace bw::nav
