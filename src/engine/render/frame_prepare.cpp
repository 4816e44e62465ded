// Preparing a frame on the CPU: lights, the shadow map's fit, culling, grouping repeats into
// instanced draws, and the streams of instances, particles and trail geometry. The only GL
// calls are the streams' single upload.
#include "engine/render/frame_util.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/registry.h"

#include <algorithm>
#include <tuple>

namespace bw::render {

namespace {

/// The parts of a material that must match to share an instanced call (colour goes per instance).
struct LookKey {
    // Meshes match by address, so two meshes with equal contents but separate objects never share
    // a group.
    const MeshData* mesh;
    // Points at the material's own string, so a key must not outlive the materials it was built
    // from. The text is compared, not the address, so two materials naming the same texture still
    // match.
    const std::string* texture;
    bool lit, additive, receiveShadows;
    float uv[4];
    // std::map treats two keys as one group when neither is less than the other, so every field
    // that must match has to take part here.
    bool operator<(const LookKey& o) const {
        if (mesh != o.mesh) return mesh < o.mesh;
        if (int c = texture->compare(*o.texture)) return c < 0;
        return std::tie(lit, additive, receiveShadows, uv[0], uv[1], uv[2], uv[3]) <
               std::tie(o.lit, o.additive, o.receiveShadows, o.uv[0], o.uv[1], o.uv[2], o.uv[3]);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Lights and the shadow map's fit
// ---------------------------------------------------------------------------------------

LightSetup GlRenderer::SetUpLights(Camera& cam) {
    LightSetup L;
    Light* sun = nullptr;
    std::vector<Light*> points;
    for (Light* l : Reg().lights) {
        if (!l->isActiveAndEnabled() || l->intensity <= 0) continue;
        if (l->lightType == LightType::Directional) {
            // The first directional light wins, except that a shadow caster replaces one without
            // shadows. With A (no shadows), B (shadows) and C (shadows) in registry order, B is
            // kept.
            if (!sun || (l->shadows && !sun->shadows)) sun = l;
        } else if (l->range > 0) {
            points.push_back(l);
        }
    }
    // Without a directional light, the direction, colour and shadow flag stay as LightSetup
    // initialised them.
    if (sun) {
        L.direction = sun->transform().forward();
        L.color = sun->color * sun->intensity;
        L.shadows = sun->shadows;
    }
    Plane planes[6];
    cam.FrustumPlanes(planes);
    Vector3 eye = cam.transform().position();
    // Lights whose sphere misses the view are dropped before sorting, so they cannot take one of
    // the four slots from a visible light.
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](Light* l) { return !SphereInFrustum(planes, l->transform().position(), l->range); }),
                 points.end());
    // Squared distances give the same order without a square root. The stable sort keeps equally
    // distant lights in registry order, so the choice among them does not depend on the sort.
    std::stable_sort(points.begin(), points.end(), [&](Light* a, Light* b) {
        return (a->transform().position() - eye).sqrMagnitude() < (b->transform().position() - eye).sqrMagnitude();
    });
    for (Light* l : points) {
        if (L.pointCount == 4) break;
        Vector3 p = l->transform().position();
        L.pointPosRange[L.pointCount] = {p.x, p.y, p.z, l->range};
        Color c = l->color * l->intensity;
        L.pointColor[L.pointCount] = {c.r, c.g, c.b};
        L.pointCount++;
    }
    return L;
}

void GlRenderer::FitShadow(Camera& cam, LightSetup& L) {
    const Environment& env = RenderSettings::Current();
    // The box is centred one radius ahead of the camera: a shadow distance of 60 gives a radius of
    // 30, covering 0 to 60 units along the view axis. The minimum of 1 keeps the texel size below
    // from becoming zero.
    float radius = std::max(env.shadowDistance, 1.0f) * 0.5f;
    Vector3 centre = cam.transform().position() + cam.transform().forward() * radius;
    // A look rotation needs an up vector that is not parallel to the direction, so a nearly
    // vertical light uses world forward instead.
    Vector3 up = std::abs(L.direction.y) > 0.99f ? Vector3::forward() : Vector3::up();
    Quaternion rot = Quaternion::LookRotation(L.direction, up);
    // Light space, with the centre snapped to whole shadow texels so edges do not crawl.
    Vector3 c = Quaternion::Inverse(rot) * centre;
    // World size of one texel: a radius of 30 on a 2048 map gives 60 / 2048, about 0.029 units.
    // Depth is left unsnapped because moving along the light does not shift the texel grid.
    float texel = 2 * radius / float(shadowSize_);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    const float back = 200;  // casters up to this far behind the box still cast into it
    // The eye sits radius + back behind the centre and the far plane is 2 * radius + back away, so
    // the volume ends one radius past the centre. For a radius of 30 that is 230 behind and 260
    // deep.
    Vector3 eye = rot * Vector3{c.x, c.y, c.z - radius - back};
    shadowViewProj_ = Matrix4x4::Ortho(-radius, radius, -radius, radius, 0.1f, 2 * radius + back) * Matrix4x4::View(eye, rot);
    ExtractPlanes(shadowViewProj_, L.shadowPlanes);
    // Maps clip coordinates from -1..1 to the 0..1 range of texture lookups and stored depth: -1
    // becomes 0 and 1 becomes 1.
    L.shadowMatrix = Matrix4x4::Translate({0.5f, 0.5f, 0.5f}) * Matrix4x4::Scale({0.5f, 0.5f, 0.5f}) * shadowViewProj_;
}

// ---------------------------------------------------------------------------------------
// Preparing the frame: culling, grouping and the instance streams, without GL calls
// ---------------------------------------------------------------------------------------

size_t GlRenderer::AddInstance(const Matrix4x4& m, const Color& tint) {
    // One instance is 20 floats, 16 of matrix and 4 of tint, the same layout InstanceAttributes
    // declares. The index counts instances, so 40 floats already stored give index 2.
    size_t index = instances_.size() / 20;
    instances_.insert(instances_.end(), m.m, m.m + 16);
    instances_.insert(instances_.end(), {tint.r, tint.g, tint.b, tint.a});
    return index;
}

// Needs the planes that FitShadow writes into L. Instances are appended to the stream
// PrepareCamera also fills, so both must finish before UploadStreams.
void GlRenderer::PrepareShadow(const LightSetup& L) {
    shadowItems_.clear();
    for (const StaticBatch& b : staticBatches_) {
        if (!b.castShadows || !BoxInFrustum(L.shadowPlanes, b.bounds)) continue;
        DrawItem item;
        // The item keeps the batch's address, so the static batches must stay in place until the
        // item is drawn.
        item.batch = &b;
        shadowItems_.push_back(std::move(item));
    }
    // Casters grouped by mesh alone: depth needs no material. Instances of a group must sit
    // together in the stream, so collect first and append per group.
    std::map<const MeshData*, std::pair<MeshPtr, std::vector<const Matrix4x4*>>> groups;
    for (Renderer* r : Reg().renderers) {
        auto* mr = dynamic_cast<MeshRenderer*>(r);
        // Particles and trails fail the cast and cast no shadow. Batched renderers are skipped
        // because their batch was added above and would otherwise be drawn twice.
        if (!mr || !mr->castShadows || !mr->isActiveAndEnabled() || batched_.count(mr) || HasTransparent(*mr)) continue;
        MeshPtr mesh = mr->mesh();
        if (!mesh || !BoxInFrustum(L.shadowPlanes, mr->bounds())) continue;
        auto& g = groups[mesh.get()];
        g.first = mesh;
        g.second.push_back(&mr->transform().localToWorldMatrix());
    }
    for (auto& [key, g] : groups) {
        DrawItem item;
        item.kind = DrawItem::Kind::Instanced;
        item.mesh = g.first;
        item.first = instances_.size() / 20;
        item.count = g.second.size();
        // The tint is unused for depth, but it must be written to keep the 20-float stride.
        for (const Matrix4x4* m : g.second) AddInstance(*m, Color::white());
        shadowItems_.push_back(std::move(item));
    }
}

GlRenderer::CameraList GlRenderer::PrepareCamera(Camera& cam, const LightSetup& L) {
    CameraList list;
    list.camera = &cam;
    list.lights = L;
    list.viewProj = cam.projectionMatrix() * cam.worldToCameraMatrix();
    Plane planes[6];
    ExtractPlanes(list.viewProj, planes);
    int mask = cam.cullingMask;
    Vector3 eye = cam.transform().position();

    for (const StaticBatch& b : staticBatches_) {
        // Masking the layer with 31 keeps the shift within the bits of the mask; layer 33 would
        // test bit 1.
        if (!(mask & (1 << (b.layer & 31))) || !BoxInFrustum(planes, b.bounds)) continue;
        DrawItem item;
        item.batch = &b;
        item.look = *b.material;
        item.color = b.material->color;
        item.receiveShadows = b.receiveShadows;
        list.opaque.push_back(std::move(item));
    }

    struct Group {
        DrawItem item;
        std::vector<std::pair<const Matrix4x4*, Color>> members;
    };
    std::map<LookKey, Group> groups;
    for (Renderer* r : Reg().renderers) {
        if (!r->isActiveAndEnabled() || !(mask & (1 << (r->gameObject().layer() & 31))) || batched_.count(r)) continue;
        if (!r->hasGeometry()) continue;
        Bounds bounds = r->bounds();
        if (!BoxInFrustum(planes, bounds)) continue;
        float dist = (bounds.center - eye).sqrMagnitude();
        // Each material gives its own item, so a renderer with two materials adds two items over
        // the same mesh.
        for (const MaterialPtr& m : r->sharedMaterials()) {
            DrawItem item;
            item.look = *m;
            item.color = m->color;
            item.distance = dist;
            // Particles and trails go to the sorted transparent list whatever their material's
            // transparent flag says.
            if (auto* ps = dynamic_cast<ParticleSystemRenderer*>(r)) {
                item.kind = DrawItem::Kind::Particles;
                AddParticles(item, *ps);
                if (item.count) list.transparent.push_back(std::move(item));
                continue;
            }
            if (auto* tr = dynamic_cast<TrailRenderer*>(r)) {
                item.kind = DrawItem::Kind::Trail;
                if (AddTrail(item, cam, *tr)) list.transparent.push_back(std::move(item));
                continue;
            }
            auto* mr = dynamic_cast<MeshRenderer*>(r);
            if (!mr) continue;
            item.kind = DrawItem::Kind::Instanced;
            item.mesh = mr->mesh();
            item.receiveShadows = mr->receiveShadows;
            // Each transparent mesh is a separate one-instance item because it has to be sorted by
            // its own distance, which a shared call would prevent.
            if (m->transparent) {
                item.first = AddInstance(mr->transform().localToWorldMatrix(), m->color);
                item.count = 1;
                list.transparent.push_back(std::move(item));
                continue;
            }
            LookKey key{item.mesh.get(), &m->texture, m->lit, m->additive, mr->receiveShadows,
                        {m->textureScale.x, m->textureScale.y, m->textureOffset.x, m->textureOffset.y}};
            Group& g = groups[key];
            // The first member supplies the mesh and look for the whole group; later members add
            // only a matrix and a colour.
            if (g.members.empty()) g.item = item;
            g.members.emplace_back(&mr->transform().localToWorldMatrix(), m->color);
        }
    }
    // Groups are appended only now because the loop above also adds transparent instances, which
    // would otherwise land in the middle of a group's range. The map's order puts groups of the
    // same mesh next to each other.
    for (auto& [key, g] : groups) {
        g.item.first = instances_.size() / 20;
        g.item.count = g.members.size();
        for (auto& [m, c] : g.members) AddInstance(*m, c);
        list.opaque.push_back(std::move(g.item));
    }
    // Farthest first, so nearer surfaces blend over those behind. Stability keeps a renderer's
    // materials in their listed order, as they share one distance.
    std::stable_sort(list.transparent.begin(), list.transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
    return list;
}

void GlRenderer::AddParticles(DrawItem& item, ParticleSystemRenderer& r) {
    ParticleSystem* ps = r.system();
    if (!ps) return;
    // Local particles are moved by the emitter's current matrix; the others already hold world
    // positions.
    bool local = ps->simulationSpace == ParticleSpace::Local;
    const Matrix4x4& world = ps->transform().localToWorldMatrix();
    item.first = particleData_.size() / 8;
    for (const auto& p : ps->particles()) {
        Vector3 pos = local ? world.MultiplyPoint3x4(p.position) : p.position;
        Color c = ps->ColorOf(p);
        // Eight floats per particle: position, size, colour. The order must match the attribute
        // offsets set for the particle quad in Init.
        particleData_.insert(particleData_.end(), {pos.x, pos.y, pos.z, ps->SizeOf(p), c.r, c.g, c.b, c.a});
    }
    item.count = particleData_.size() / 8 - item.first;
}

// Builds a ribbon of two vertices per point, turned towards this camera, so each camera needs its
// own copy. Returns false, adding nothing to the streams, when fewer than two points remain.
bool GlRenderer::AddTrail(DrawItem& item, Camera& cam, TrailRenderer& r) {
    std::vector<TrailRenderer::Point> pts = r.points();
    if (pts.empty()) return false;
    Vector3 head = r.transform().position();
    // The live head joins the local list only if it moved more than 0.0001 units (1e-8 squared),
    // since a zero-length segment has no direction.
    if ((head - pts.back().position).sqrMagnitude() > 1e-8f) pts.push_back({head, pts.back().time});
    if (pts.size() < 2) return false;
    float newest = pts.back().time, life = std::max(r.time, 1e-4f);
    Vector3 eye = cam.transform().position();
    // Indices are absolute within the shared vertex stream, so each trail starts counting from the
    // vertices already there.
    uint32_t base = uint32_t(streamVertices_.size());
    item.first = streamIndices_.size();
    for (size_t i = 0; i < pts.size(); ++i) {
        // The direction at a point spans its two neighbours, and the ends use themselves for the
        // missing one. With three points, the first uses 0 to 1, the middle 0 to 2 and the last 1
        // to 2.
        Vector3 prev = pts[i > 0 ? i - 1 : i].position, next = pts[i + 1 < pts.size() ? i + 1 : i].position;
        Vector3 along = (next - prev).normalized();
        Vector3 side = Vector3::Cross(along, (eye - pts[i].position).normalized()).normalized();
        // t: 0 at the head (newest), 1 at the tail.
        float t = i + 1 == pts.size() ? 0 : Mathf::Clamp01((newest - pts[i].time) / life);
        float half = Mathf::Lerp(r.startWidth, r.endWidth, t) * 0.5f;
        Color c = Color::Lerp(r.startColor, r.endColor, t);
        for (int s = 0; s < 2; ++s) {
            Vector3 p = pts[i].position + side * (s == 0 ? -half : half);
            // The first texture coordinate runs from 0 at the oldest point to 1 at the head. At
            // least two points are present here, so the divisor is never zero.
            streamVertices_.push_back({{p.x, p.y, p.z}, {0, 1, 0}, {float(i) / float(pts.size() - 1), float(s)}, {c.r, c.g, c.b, c.a}});
        }
        if (i > 0) {
            // Joins the vertex pairs of points i - 1 and i. For i = 1 and base 0, a is 0 and the
            // triangles are 0,1,2 and 1,3,2, both wound the same way.
            uint32_t a = base + uint32_t(2 * i - 2);
            streamIndices_.insert(streamIndices_.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        }
    }
    item.count = streamIndices_.size() - item.first;
    item.look.lit = false;
    item.look.transparent = true;
    item.receiveShadows = false;
    return true;
}

void GlRenderer::UploadStreams() {
    // Fresh storage each frame: nothing drawn earlier still reads these bytes.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Every stream is uploaded even when empty, with size zero, so no buffer keeps the previous
    // frame's data.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances_.size() * sizeof(float)), instances_.empty() ? nullptr : instances_.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleData_.size() * sizeof(float)), particleData_.empty() ? nullptr : particleData_.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streamVertices_.size() * sizeof(Vertex)), streamVertices_.empty() ? nullptr : streamVertices_.data(), GL_STREAM_DRAW);
    // The index buffer binding belongs to the vertex array, so this one must be bound for the
    // upload below to reach streamIbo_.
    glBindVertexArray(streamVao_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(streamIndices_.size() * sizeof(uint32_t)), streamIndices_.empty() ? nullptr : streamIndices_.data(), GL_STREAM_DRAW);
    glBindVertexArray(0);
}

}  // namespace bw::render
