// The registry of render components, frustum maths, the per-frame visibility pass and
// culling groups. None of this touches GL, so it runs the same headless.
#include "engine/render/registry.h"

#include <algorithm>

namespace bw {
namespace render {

Registry& Reg() {
    static Registry r;
    return r;
}

void AddRenderer(Renderer* r) {
    if (r->registrySlot >= 0) return;
    auto& list = Reg().renderers;
    r->registrySlot = int(list.size());
    list.push_back(r);
}

void RemoveRenderer(Renderer* r) {
    if (r->registrySlot < 0) return;
    auto& list = Reg().renderers;
    size_t slot = size_t(r->registrySlot);
    list[slot] = list.back();
    list[slot]->registrySlot = int(slot);
    list.pop_back();
    r->registrySlot = -1;
}

void ExtractPlanes(const Matrix4x4& m, Plane out[6]) {
    Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    Vector4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        Vector3 n = p[i].xyz();
        float len = n.magnitude();
        if (len <= 0) len = 1;
        out[i].normal = n / len;
        out[i].distance = p[i].w / len;
    }
}

bool BoxInFrustum(const Plane planes[6], const Bounds& b) {
    for (int i = 0; i < 6; ++i) {
        const Vector3& n = planes[i].normal;
        // Distance of the box corner farthest along the normal.
        float r = b.extents.x * Mathf::Abs(n.x) + b.extents.y * Mathf::Abs(n.y) + b.extents.z * Mathf::Abs(n.z);
        if (planes[i].GetDistanceToPoint(b.center) + r < 0) return false;
    }
    return true;
}

bool SphereInFrustum(const Plane planes[6], const Vector3& c, float radius) {
    for (int i = 0; i < 6; ++i)
        if (planes[i].GetDistanceToPoint(c) < -radius) return false;
    return true;
}

Bounds TransformBounds(const Matrix4x4& m, const Bounds& local) {
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e;
    for (int row = 0; row < 3; ++row) {
        float v = 0;
        for (int col = 0; col < 3; ++col) v += Mathf::Abs(m(row, col)) * local.extents[col];
        (row == 0 ? e.x : row == 1 ? e.y : e.z) = v;
    }
    return {c, e};
}

namespace {

struct CameraView {
    Plane planes[6];
    int mask;
};

std::vector<CameraView> EnabledViews() {
    std::vector<CameraView> views;
    for (Camera* cam : Reg().cameras) {
        if (!cam->isActiveAndEnabled() || cam->pixelWidth() <= 0 || cam->pixelHeight() <= 0) continue;
        CameraView v;
        cam->FrustumPlanes(v.planes);
        v.mask = cam->cullingMask;
        views.push_back(v);
    }
    return views;
}

bool SeenByAny(const std::vector<CameraView>& views, Renderer& r) {
    Bounds b;
    if (!r.isActiveAndEnabled() || !r.GeometryBounds(b)) return false;
    int layerBit = 1 << (r.gameObject().layer() & 31);
    for (const CameraView& v : views)
        if ((v.mask & layerBit) && BoxInFrustum(v.planes, b)) return true;
    return false;
}

}  // namespace

void RunVisibility() {
    std::vector<CameraView> views = EnabledViews();
    // Collect first: the callbacks may create or destroy renderers.
    std::vector<std::pair<Ref<Renderer>, bool>> changed;
    for (Renderer* r : Reg().renderers) {
        bool seen = SeenByAny(views, *r);
        if (seen != r->isVisible()) {
            r->SetVisibleState(seen);
            changed.emplace_back(Ref<Renderer>(r), seen);
        }
    }
    for (auto& [ref, seen] : changed) {
        Renderer* r = ref.get();
        if (!r) continue;
        std::vector<ComponentRef> targets(r->gameObject().components().begin(), r->gameObject().components().end());
        for (ComponentRef& t : targets) {
            Component* c = t.get();
            if (!c || c->isDestroying()) continue;
            if (seen) c->OnBecameVisible();
            else c->OnBecameInvisible();
        }
    }
    // Groups may be deleted by their own callbacks: walk a copy and re-check membership.
    std::vector<CullingGroup*> groups = Reg().cullingGroups;
    for (CullingGroup* g : groups) {
        auto& live = Reg().cullingGroups;
        if (std::find(live.begin(), live.end(), g) == live.end()) continue;
        g->Update();
    }
}

}  // namespace render

// ---------------------------------------------------------------------------------------
// CullingGroup
// ---------------------------------------------------------------------------------------

CullingGroup::CullingGroup() { render::Reg().cullingGroups.push_back(this); }

CullingGroup::~CullingGroup() {
    *alive_ = false;
    auto& list = render::Reg().cullingGroups;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void CullingGroup::SetTargetCamera(Camera* camera) {
    camera_ = camera;
    EvaluateNew();
}

void CullingGroup::SetBoundingSpheres(std::vector<BoundingSphere> spheres) {
    spheres_ = std::move(spheres);
    count_ = int(spheres_.size());
    visible_.resize(spheres_.size(), 0);
    evaluated_ = std::min(evaluated_, spheres_.size());
    EvaluateNew();
}

void CullingGroup::SetBoundingSphereCount(int n) { count_ = std::clamp(n, 0, int(spheres_.size())); }

bool CullingGroup::IsVisible(int index) const {
    return index >= 0 && index < count_ && visible_[size_t(index)] != 0;
}

namespace {
/// The camera's planes, or false when it sees nothing.
bool PlanesOf(Camera* cam, Plane planes[6]) {
    if (!cam || !cam->isActiveAndEnabled() || cam->pixelWidth() <= 0 || cam->pixelHeight() <= 0) return false;
    cam->FrustumPlanes(planes);
    return true;
}
}  // namespace

bool CullingGroup::Sees(int i, const Plane* planes) const {
    const BoundingSphere& s = spheres_[size_t(i)];
    return planes && render::SphereInFrustum(planes, s.position, s.radius);
}

void CullingGroup::EvaluateNew() {
    Plane planes[6];
    bool sees = PlanesOf(camera_.get(), planes);
    for (size_t i = evaluated_; i < spheres_.size(); ++i) visible_[i] = Sees(int(i), sees ? planes : nullptr) ? 1 : 0;
    evaluated_ = spheres_.size();
}

void CullingGroup::Update() {
    if (!enabled) return;
    Plane planes[6];
    bool sees = PlanesOf(camera_.get(), planes);
    std::vector<CullingGroupEvent> events;
    for (int i = 0; i < count_; ++i) {
        bool now = Sees(i, sees ? planes : nullptr);
        bool was = visible_[size_t(i)] != 0;
        if (now == was) continue;
        visible_[size_t(i)] = now ? 1 : 0;
        events.push_back({i, now, was});
    }
    if (events.empty() || !onStateChanged) return;
    std::shared_ptr<bool> alive = alive_;
    auto callback = onStateChanged;  // the callback may replace itself or delete the group
    for (const CullingGroupEvent& e : events) {
        callback(e);
        if (!*alive) return;
    }
}

}  // namespace bw
