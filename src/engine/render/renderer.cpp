// Renderer (materials, registration) and MeshRenderer.
#include "engine/render/registry.h"
#include "platform/mesh.h"

namespace bw {

// Keeps renderers registered, tracks their changes and manages the materials and bounds that
// drawing and culling read. Material descriptions become shared objects on first use, through
// ResolveMaterials. Asking for material() swaps the first slot for a private copy, while the
// SetShared functions put shared objects back. Changes go through MarkChanged, which also
// invalidates static batches when the renderer is a static mesh. MeshRenderer caches its world
// bounds and recomputes them when its mesh or transform changes.
void Renderer::Awake() { render::AddRenderer(this); }

void Renderer::OnEnable() { MarkChanged(); }

void Renderer::OnDisable() { MarkChanged(); }

void Renderer::OnDestroy() {
    MarkChanged();
    render::RemoveRenderer(this);
}

// The counter belongs to this renderer; the registry's generation is shared, so one static mesh
// renderer changing affects the static geometry as a whole.
void Renderer::MarkChanged() {
    ++changes_;
    if (auto* m = dynamic_cast<MeshRenderer*>(this); m && m->isStatic) render::Reg().staticGeneration++;
}

// Runs once, on first access, and is const because it only fills a cache. Editing the materials
// field afterwards has no effect on the resolved list. An empty list yields the default material.
void Renderer::ResolveMaterials() const {
    if (resolved_) return;
    resolved_ = true;
    shared_.clear();
    if (materials.empty()) shared_.push_back(Materials::Shared(DefaultMaterial()));
    for (const Material& m : materials) shared_.push_back(Materials::Shared(m));
}

const std::vector<MaterialPtr>& Renderer::sharedMaterials() const {
    ResolveMaterials();
    return shared_;
}

MaterialPtr Renderer::sharedMaterial() const {
    ResolveMaterials();
    return shared_.empty() ? nullptr : shared_[0];
}

// The first call copies slot 0, so edits do not reach other renderers sharing that material; later
// calls return the same copy. Other slots stay shared.
MaterialPtr Renderer::material() {
    ResolveMaterials();
    if (!ownsFirst_) {
        MaterialPtr copy = Materials::Copy(shared_.empty() ? DefaultMaterial() : *shared_[0]);
        if (!copy->name.empty()) copy->name += " (Instance)";
        if (shared_.empty()) shared_.push_back(copy);
        else shared_[0] = copy;
        ownsFirst_ = true;
        MarkChanged();
    }
    return shared_[0];
}

void Renderer::SetSharedMaterial(MaterialPtr m) {
    ResolveMaterials();
    if (!m) m = Materials::Shared(DefaultMaterial());
    if (shared_.empty()) shared_.push_back(std::move(m));
    else shared_[0] = std::move(m);
    // Slot 0 is shared again, so the next material() call must copy it rather than edit it for
    // everyone.
    ownsFirst_ = false;
    MarkChanged();
}

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> list) {
    // Marking the list resolved first stops a later ResolveMaterials from replacing it with the
    // described materials.
    resolved_ = true;
    shared_.clear();
    for (auto& m : list)
        if (m) shared_.push_back(std::move(m));
    if (shared_.empty()) shared_.push_back(Materials::Shared(DefaultMaterial()));
    ownsFirst_ = false;
    MarkChanged();
}

// Goes through material(), so the colour changes on this renderer's own copy.
void Renderer::SetColor(const Color& c) { material()->color = c; }

void Renderer::SetTextureOffset(const Vector2& offset) { material()->textureOffset = offset; }

REGISTER_COMPONENT(Renderer, Fields(materials, castShadows, receiveShadows));

// ---------------------------------------------------------------------------------------

MeshFilter* MeshRenderer::Filter() const {
    auto* f = static_cast<MeshFilter*>(filter_.get());
    // The lookup is repeated when the cached filter is missing or being destroyed, so a
    // replacement filter is picked up.
    if (!f || f->isDestroying()) {
        f = GetComponent<MeshFilter>();
        filter_ = f;
    }
    return f;
}

MeshPtr MeshRenderer::mesh() const {
    MeshFilter* f = Filter();
    return f ? f->mesh() : nullptr;
}

// Returns false and leaves out untouched when there is no filter or mesh.
bool MeshRenderer::GeometryBounds(Bounds& out) const {
    if (isStatic && boundsMesh_) {
        // Static geometry never moves or changes its mesh: its bounds hold for good.
        out = worldBounds_;
        return true;
    }
    MeshFilter* f = Filter();
    const MeshData* m = f ? f->mesh().get() : nullptr;  // no copy of the shared pointer: this runs every frame
    if (!m) return false;
    const Transform& t = transform();
    uint32_t version = t.worldVersion();
    // Three things can make the cached box stale: another mesh, a moved transform, or new contents
    // in the same mesh. The last is caught only if the mesh's version is raised.
    if (m != boundsMesh_ || version != boundsVersion_ || m->version != boundsMeshVersion_) {
        worldBounds_ = render::TransformBounds(t.localToWorldMatrix(), m->bounds);
        boundsMesh_ = m;
        boundsVersion_ = version;
        boundsMeshVersion_ = m->version;
    }
    out = worldBounds_;
    return true;
}

Bounds MeshRenderer::bounds() const {
    Bounds b;
    if (GeometryBounds(b)) return b;
    // Without a mesh the bounds shrink to a point at the object's position.
    return {transform().localToWorldMatrix().GetPosition(), Vector3::zero()};
}

// Every type derived from Renderer registers here, after its base: registrations in other
// files could run before the base's.
REGISTER_COMPONENT_DERIVED(MeshRenderer, Renderer, Fields(isStatic));
REGISTER_COMPONENT_DERIVED(ParticleSystemRenderer, Renderer);
REGISTER_COMPONENT_DERIVED(TrailRenderer, Renderer,
                           Fields(time, startWidth, endWidth, startColor, endColor, minVertexDistance, emitting,
                                  autodestruct));

}  // namespace bw
