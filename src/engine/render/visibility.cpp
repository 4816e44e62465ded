// The registry of render components, frustum maths, the per-frame visibility pass and
// culling groups. None of this touches GL, so it runs the same headless.
#include "engine/render/registry.h"

#include <algorithm>
#include <cmath>

namespace bw {
namespace render {

Registry& Reg() {
    static Registry r;
    return r;
}

namespace {
void JoinOthers(Renderer* r);
void LeaveOthers(Renderer* r);

bool HasVisibilityListener(const GameObject& o) {
    for (const Component* c : o.components())
        if (c->type().hasVisibilityCallbacks) return true;
    return false;
}
}  // namespace

void AddRenderer(Renderer* r) {
    if (r->registrySlot >= 0) return;
    r->visibilityCell = -1;
    r->visibilityJoined = Reg().passes;
    if (r->visibilityWatch == Renderer::Watch::No && HasVisibilityListener(r->gameObject()))
        r->visibilityWatch = Renderer::Watch::Yes;
    auto& list = Reg().renderers;
    r->registrySlot = int(list.size());
    list.push_back(r);
    JoinOthers(r);
}

void RemoveRenderer(Renderer* r) {
    if (r->registrySlot < 0) return;
    auto& list = Reg().renderers;
    size_t slot = size_t(r->registrySlot);
    list[slot] = list.back();
    list[slot]->registrySlot = int(slot);
    list.pop_back();
    r->registrySlot = -1;
    if (r->visibilityCell >= 0) Reg().staticMemberRemoved = true;
    r->visibilityCell = -1;
    LeaveOthers(r);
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
    // Row by row: 0 + |m(r,0)|·ex + |m(r,1)|·ey + |m(r,2)|·ez.
    const Vector3& x = local.extents;
    auto row = [&](int r) {
        return 0.0f + std::fabs(m.m[r]) * x.x + std::fabs(m.m[4 + r]) * x.y + std::fabs(m.m[8 + r]) * x.z;
    };
    return {c, {row(0), row(1), row(2)}};
}

namespace {

enum class Side : uint8_t { Outside, Inside, Across };

/// An enabled camera's frustum, with its planes' absolute normals taken once for the frame's
/// box tests.
struct CameraView {
    Plane planes[6];
    Vector3 absNormals[6];
    int mask;

    /// The box's radius along plane i's normal and its centre's distance to the plane.
    float Radius(int i, const Bounds& b) const { return Vector3::Dot(b.extents, absNormals[i]); }
    /// True when the box touches the inside of all six planes (as BoxInFrustum).
    bool Touches(const Bounds& b) const {
        for (int i = 0; i < 6; ++i)
            if (planes[i].GetDistanceToPoint(b.center) + Radius(i, b) < 0) return false;
        return true;
    }
    /// True when the box touches the inside of the planes in `planeBits` (bit i: plane i).
    bool Touches(const Bounds& b, uint8_t planeBits) const {
        for (int i = 0; i < 6; ++i)
            if (((planeBits >> i) & 1) && planes[i].GetDistanceToPoint(b.center) + Radius(i, b) < 0) return false;
        return true;
    }
    /// Where a box lies against the frustum; `across` gets the planes it straddles.
    Side SideOf(const Bounds& b, uint8_t& across) const {
        across = 0;
        for (int i = 0; i < 6; ++i) {
            float r = Radius(i, b), d = planes[i].GetDistanceToPoint(b.center);
            if (d + r < 0) return Side::Outside;
            if (d - r < 0) across = uint8_t(across | (1 << i));
        }
        return across ? Side::Across : Side::Inside;
    }
};

std::vector<CameraView> EnabledViews() {
    std::vector<CameraView> views;
    for (Camera* cam : Reg().cameras) {
        if (!cam->isActiveAndEnabled() || cam->pixelWidth() <= 0 || cam->pixelHeight() <= 0) continue;
        CameraView v;
        cam->FrustumPlanes(v.planes);
        for (int i = 0; i < 6; ++i) {
            const Vector3& n = v.planes[i].normal;
            v.absNormals[i] = {Mathf::Abs(n.x), Mathf::Abs(n.y), Mathf::Abs(n.z)};
        }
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
        if ((v.mask & layerBit) && v.Touches(b)) return true;
    return false;
}

/// Static mesh renderers (whose bounds never change) grouped by ground cell: a cell wholly
/// outside every view, or wholly inside one that shows all its layers, settles its members
/// with one box test, and when it settles them as it did last frame they are not visited at
/// all. Every other renderer is tested on its own each frame. Rebuilt whenever static
/// geometry changes (a static renderer enabled, disabled, destroyed or re-materialled); the
/// layers of static objects are read then.
class StaticGrid {
public:
    static constexpr float kCell = 16;  // metres

    /// Sets the visible state of every renderer (or, headless, of every static and every
    /// watched one) for `views`; returns the number visible.
    int Run(const std::vector<CameraView>& views, bool everyRenderer,
            std::vector<std::pair<Ref<Renderer>, bool>>& changed) {
        Registry& reg = Reg();
        if (generation_ != reg.staticGeneration || reg.staticMemberRemoved) Build();
        int visible = 0;
        auto change = [&](Renderer& r, bool seen) {
            r.SetVisibleState(seen);
            changed.emplace_back(Ref<Renderer>(&r), seen);
        };
        // Per view, the planes a cell straddles (its members lie inside the others), or 0xff
        // when the view cannot see the cell.
        across_.resize(views.size());
        for (Cell& c : cells_) {
            Settled now = Settled::Mixed;
            bool allOut = true;
            for (size_t v = 0; v < views.size(); ++v) {
                across_[v] = 0xff;
                if (!(views[v].mask & c.layers)) continue;
                uint8_t across;
                Side side = views[v].SideOf(c.box, across);
                if (side == Side::Inside && (views[v].mask & c.layers) == c.layers) {
                    now = Settled::AllSeen;
                    break;
                }
                if (side != Side::Outside) {
                    allOut = false;
                    across_[v] = across;
                }
            }
            if (now != Settled::AllSeen && allOut) now = Settled::NoneSeen;
            if (now != Settled::Mixed && now == c.last) {
                visible += now == Settled::AllSeen ? int(c.count) : 0;
                continue;
            }
            c.last = now;
            for (size_t i = c.first; i < c.first + c.count; ++i) {
                bool seen = now == Settled::AllSeen;
                if (now == Settled::Mixed)
                    for (size_t v = 0; v < views.size(); ++v)
                        if (across_[v] != 0xff && (views[v].mask & layerBits_[i]) &&
                            views[v].Touches(bounds_[i], across_[v])) {
                            seen = true;
                            break;
                        }
                visible += seen ? 1 : 0;
                if (seen == bool(seen_[i])) continue;
                seen_[i] = seen;
                change(*members_[i], seen);
            }
        }
        if (!everyRenderer && listenersSeen_ != detail::VisibilityListenersAttached()) FindNewListeners();
        for (size_t k = 0; k < others_.size(); ++k) {
            // Headless, a renderer nothing reads is not tested (its bounds are not even
            // worked out, nor the world matrices below them), nor even visited.
            if (!everyRenderer && !othersWatched_[k]) continue;
            Renderer* r = others_[k];
            bool seen = SeenByAny(views, *r);
            visible += seen ? 1 : 0;
            if (r->visibilityWatch == Renderer::Watch::Settle) {
                // A listener came to a renderer that was not being tested: its state so far is
                // unknown, so this first test sets it without a call.
                r->visibilityWatch = Renderer::Watch::Yes;
                r->SetVisibleState(seen);
                continue;
            }
            if (seen != r->visibleState()) change(*r, seen);
        }
        return visible;
    }

    /// A renderer registered after the grid was built is tested on its own until the next build.
    void Join(Renderer* r) {
        r->visibilityOther = int(others_.size());
        others_.push_back(r);
        othersWatched_.push_back(r->visibilityWatch != Renderer::Watch::No);
    }
    void Leave(Renderer* r) {
        if (r->visibilityOther < 0) return;
        size_t slot = size_t(r->visibilityOther);
        others_[slot] = others_.back();
        othersWatched_[slot] = othersWatched_.back();
        others_[slot]->visibilityOther = int(slot);
        others_.pop_back();
        othersWatched_.pop_back();
        r->visibilityOther = -1;
    }
    /// Something started reading a renderer's visibility.
    void Watch(Renderer* r, Renderer::Watch how) {
        r->visibilityWatch = how;
        if (r->visibilityOther >= 0) othersWatched_[size_t(r->visibilityOther)] = how != Renderer::Watch::No;
    }

private:
    enum class Settled : uint8_t { Unknown, NoneSeen, AllSeen, Mixed };

    /// Components with visibility callbacks were attached since the last look: renderers on
    /// their objects are watched from now on.
    void FindNewListeners() {
        listenersSeen_ = detail::VisibilityListenersAttached();
        for (Renderer* r : others_) {
            if (r->visibilityWatch != Renderer::Watch::No || !HasVisibilityListener(r->gameObject())) continue;
            // One that registered after the last pass has never been tested: it starts unseen
            // like any new renderer, so its first test may call its listeners.
            Watch(r, r->visibilityJoined < Reg().passes ? Renderer::Watch::Settle : Renderer::Watch::Yes);
        }
    }

    struct Cell {
        Bounds box;
        size_t first = 0, count = 0;
        int layers = 0;
        Settled last = Settled::Unknown;
    };

    void Build() {
        Registry& reg = Reg();
        generation_ = reg.staticGeneration;
        reg.staticMemberRemoved = false;
        struct Entry {
            int64_t key;
            Renderer* r;
            Bounds b;
        };
        std::vector<Entry> entries;
        others_.clear();
        othersWatched_.clear();
        for (Renderer* r : reg.renderers) {
            r->visibilityCell = -1;
            auto* m = dynamic_cast<MeshRenderer*>(r);
            Bounds b;
            if (!m || !m->isStatic || !m->isActiveAndEnabled() || !m->GeometryBounds(b)) {
                Join(r);
                continue;
            }
            r->visibilityOther = -1;
            int64_t x = int64_t(std::floor(b.center.x / kCell)), z = int64_t(std::floor(b.center.z / kCell));
            entries.push_back({(x << 32) ^ (z & 0xffffffff), r, b});
        }
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        cells_.clear();
        members_.clear();
        bounds_.clear();
        layerBits_.clear();
        seen_.clear();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i == 0 || entries[i].key != entries[i - 1].key) {
                cells_.push_back(Cell{entries[i].b, i, 0, 0, Settled::Unknown});
            }
            Cell& c = cells_.back();
            c.box.Encapsulate(entries[i].b);
            int layerBit = 1 << (entries[i].r->gameObject().layer() & 31);
            c.layers |= layerBit;
            ++c.count;
            entries[i].r->visibilityCell = int(cells_.size() - 1);
            members_.push_back(entries[i].r);
            bounds_.push_back(entries[i].b);
            layerBits_.push_back(layerBit);
            seen_.push_back(entries[i].r->visibleState());
        }
    }

    uint32_t generation_ = 0;
    std::vector<Cell> cells_;
    std::vector<Renderer*> members_;  // by cell
    // Alongside the members: bounds, layer bit and the state last set (read without visiting them).
    std::vector<Bounds> bounds_;
    std::vector<int> layerBits_;
    std::vector<uint8_t> seen_;
    std::vector<Renderer*> others_;   // everything else (unordered: swap-removed by slot)
    std::vector<uint8_t> othersWatched_;  // alongside others_: whether each one is watched
    std::vector<uint8_t> across_;     // scratch: per view, the planes the cell at hand straddles
    uint32_t listenersSeen_ = 0;      // detail::VisibilityListenersAttached() at the last look
};

StaticGrid& Grid() {
    static StaticGrid g;
    return g;
}

/// The views of the last pass (a renderer first asked between passes is tested against them).
std::vector<CameraView>& LastViews() {
    static std::vector<CameraView> views;
    return views;
}

void JoinOthers(Renderer* r) { Grid().Join(r); }
void LeaveOthers(Renderer* r) { Grid().Leave(r); }

}  // namespace

int RunVisibility(bool everyRenderer) {
    std::vector<CameraView>& views = LastViews();
    views = EnabledViews();
    // Collect first: the callbacks may create or destroy renderers.
    std::vector<std::pair<Ref<Renderer>, bool>> changed;
    int visible = Grid().Run(views, everyRenderer, changed);
    Reg().passes++;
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
    return visible;
}

}  // namespace render

bool Renderer::isVisible() const {
    if (visibilityWatch == Watch::No) {
        // Headless and not tested so far: from now on it is, and now against the last pass's
        // cameras (a static one, and one not registered, already holds its state).
        auto* self = const_cast<Renderer*>(this);
        render::Grid().Watch(self, Watch::Yes);
        if (visibilityOther >= 0 && render::Reg().passes > 0) self->SetVisibleState(render::SeenByAny(render::LastViews(), *self));
    }
    return visible_;
}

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
