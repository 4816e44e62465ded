// Static geometry merged per material: rebuilt whenever a static renderer moves, switches,
// changes material, appears or goes.
#include "engine/render/frame_util.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/registry.h"

#include <tuple>

namespace bw::render {

namespace {
constexpr float kStaticCell = 128;  // metres: static batches are split on this grid for culling
}  // namespace

// Tells whether the batches still match the scene, trying the cheap generation test first. The
// count notices renderers that join or leave the static set; the entries notice those that moved,
// changed or were destroyed.
bool GlRenderer::StaticUpToDate() {
    if (staticGeneration_ != Reg().staticGeneration) return false;
    size_t count = 0;
    for (Renderer* r : Reg().renderers)
        if (auto* m = dynamic_cast<MeshRenderer*>(r); m && m->isStatic && m->isActiveAndEnabled()) ++count;
    if (count != staticCount_) return false;
    for (const StaticEntry& e : staticEntries_) {
        Renderer* r = e.renderer.get();
        // The matrices are compared exactly, so even a tiny movement forces a rebuild.
        if (!r || r->changeCount() != e.changes || !(r->transform().localToWorldMatrix() == e.matrix)) return false;
    }
    return true;
}

void GlRenderer::RebuildStaticIfNeeded() {
    if (!StaticUpToDate()) BuildStatic();
}

// Rebuilds everything from scratch: geometry is gathered on the CPU by key, then uploaded as one
// batch per key. The old GPU meshes are released before the list holding their handles is cleared.
void GlRenderer::BuildStatic() {
    for (auto& b : staticBatches_) Release(b.gpu);
    staticBatches_.clear();
    staticEntries_.clear();
    staticGeneration_ = Reg().staticGeneration;
    staticCount_ = 0;
    struct Pending {
        MaterialPtr material;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        Bounds bounds;
        bool any = false;
    };
    using Key = std::tuple<const Material*, int, int, int, bool, bool>;
    // The key holds whatever must be uniform within a batch: material, grid cell, layer and the
    // two shadow flags. Height isn't part of it, so a cell is a full column.
    std::map<Key, Pending> pending;
    for (Renderer* r : Reg().renderers) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        if (!mr || !mr->isStatic || !mr->isActiveAndEnabled()) continue;
        ++staticCount_;
        MeshPtr mesh = mr->mesh();
        const Matrix4x4& world = mr->transform().localToWorldMatrix();
        // Recorded before the skip below, so renderers without geometry or with transparency are
        // watched too and trigger a rebuild when they change.
        staticEntries_.push_back({Ref<Renderer>(mr), world, mr->changeCount()});
        if (!mesh || mesh->indices.empty() || HasTransparent(*mr)) continue;
        // The centre alone picks the cell, so a batch's bounds may reach past it. Cell 0 spans -64
        // to 64: x = 60 gives floor(0.97) = 0 and x = 70 gives floor(1.05) = 1.
        Bounds wb = mr->bounds();
        // Cells are centred on the origin, where scenes are usually built.
        int cx = Mathf::FloorToInt(wb.center.x / kStaticCell + 0.5f), cz = Mathf::FloorToInt(wb.center.z / kStaticCell + 0.5f);
        // The matrix columns, used for normals as in the mesh vertex shader. With an x scale of 2
        // the normal's x is multiplied by 1/4 and then by 2, giving the needed 1/2. The 1e-8 floor
        // covers a zero scale.
        Vector3 c0{world.m[0], world.m[1], world.m[2]}, c1{world.m[4], world.m[5], world.m[6]},
            c2{world.m[8], world.m[9], world.m[10]};
        Vector3 invSq{1 / std::max(c0.sqrMagnitude(), 1e-8f), 1 / std::max(c1.sqrMagnitude(), 1e-8f),
                      1 / std::max(c2.sqrMagnitude(), 1e-8f)};
        bool flat = mesh->normals.size() != mesh->positions.size();
        // Each material receives a full copy of the mesh.
        for (const MaterialPtr& mat : mr->sharedMaterials()) {
            Pending& p = pending[Key{mat.get(), cx, cz, mr->gameObject().layer(), mr->castShadows, mr->receiveShadows}];
            p.material = mat;
            if (!p.any) p.bounds = wb;
            else p.bounds.Encapsulate(wb);
            p.any = true;
            // Indices are shifted by the vertices already in the group: with 24 present, index 5
            // becomes 29.
            uint32_t base = uint32_t(p.vertices.size());
            const MeshData& m = *mesh;
            auto emit = [&](uint32_t i, Vector3 n) {
                Vertex v{};
                Vector3 wp = world.MultiplyPoint3x4(m.positions[i]);
                Vector3 wn = world.MultiplyVector(Vector3::Scale(n, invSq)).normalized();
                v.pos[0] = wp.x, v.pos[1] = wp.y, v.pos[2] = wp.z;
                v.normal[0] = wn.x, v.normal[1] = wn.y, v.normal[2] = wn.z;
                if (i < m.uvs.size()) v.uv[0] = m.uvs[i].x, v.uv[1] = m.uvs[i].y;
                Color c = i < m.colors.size() ? m.colors[i] : Color::white();
                v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = c.a;
                p.vertices.push_back(v);
            };
            if (!flat) {
                for (uint32_t i = 0; i < m.positions.size(); ++i) emit(i, m.normals[i]);
                // Triangles with an index outside the positions are dropped whole.
                for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
                    if (m.indices[t] < m.positions.size() && m.indices[t + 1] < m.positions.size() &&
                        m.indices[t + 2] < m.positions.size())
                        for (int k = 0; k < 3; ++k) p.indices.push_back(base + m.indices[t + size_t(k)]);
            } else {
                // Without matching normals each triangle gets three vertices of its own, sharing
                // one face normal. The cross product may have any length, as emit normalises it.
                for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
                    uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
                    if (a >= m.positions.size() || b >= m.positions.size() || c >= m.positions.size()) continue;
                    Vector3 n = Vector3::Cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
                    for (uint32_t i : {a, b, c}) {
                        p.indices.push_back(uint32_t(p.vertices.size()));
                        emit(i, n);
                    }
                }
            }
        }
    }
    for (auto& [key, p] : pending) {
        if (p.indices.empty()) continue;
        StaticBatch b;
        b.material = p.material;
        b.gpu = Upload(p.vertices, p.indices);
        glBindVertexArray(0);
        b.bounds = p.bounds;
        b.triangles = int64_t(p.indices.size() / 3);
        b.castShadows = std::get<4>(key);
        b.receiveShadows = std::get<5>(key);
        b.layer = std::get<3>(key);
        staticBatches_.push_back(std::move(b));
    }
    // Lists the renderers covered by batches. Transparent ones are left out, since they were never
    // merged.
    batched_.clear();
    for (const StaticEntry& e : staticEntries_)
        if (Renderer* r = e.renderer.get(); r && !HasTransparent(*r)) batched_.insert(r);
}

}  // namespace bw::render
