// Obstacles: the NavMeshObstacle component and the holes it carves through the tile cache.
#include "engine/navigation/nav_system.h"

#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace bw {

using nav::CarveShape;
using nav::ObstacleRecord;
using Impl = NavigationSystem::Impl;

namespace {

constexpr int kMaxTileRebuildsPerStep = 256;

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

/// The hole an obstacle cuts now: its shape in world space, grown by the agent radius, and
/// reaching a step below its base so that the floor it stands on is caught.
CarveShape ShapeOf(const NavMeshObstacle& o, const nav::BakeSettings& s) {
    const Transform& t = o.transform();
    const Vector3 scale = Abs(t.lossyScale());
    CarveShape c;
    c.box = o.shape == NavMeshObstacleShape::Box;
    c.center = t.TransformPoint(o.center);
    const float reach = std::max(s.climb, s.cellHeight);
    if (c.box) {
        const Vector3 f = t.forward();
        c.yaw = std::atan2(f.x, f.z);
        c.half = Vector3::Scale(Abs(o.size), scale) * 0.5f;
        c.half.x += s.radius;
        c.half.z += s.radius;
        c.center.y -= reach * 0.5f;
        c.half.y += reach * 0.5f;
    } else {
        c.radius = std::max(0.0f, o.radius) * std::max(scale.x, scale.z) + s.radius;
        c.height = std::max(0.0f, o.height) * scale.y + reach;
        c.center.y -= std::max(0.0f, o.height) * scale.y * 0.5f + reach;  // the cylinder's base
    }
    return c;
}

/// How far a shape moved from another: the largest displacement of its outline.
float ShapeChange(const CarveShape& a, const CarveShape& b) {
    if (a.box != b.box) return Mathf::Infinity;
    float d = Vector3::Distance(a.center, b.center);
    if (a.box) {
        const Vector3 grown = a.half - b.half;
        d = std::max({d, Mathf::Abs(grown.x), Mathf::Abs(grown.y), Mathf::Abs(grown.z)});
        float turn = std::remainder(a.yaw - b.yaw, 2 * Mathf::PI);
        d = std::max(d, Mathf::Abs(turn) * std::sqrt(a.half.x * a.half.x + a.half.z * a.half.z));
    } else {
        d = std::max({d, Mathf::Abs(a.radius - b.radius), Mathf::Abs(a.height - b.height)});
    }
    return d;
}

}  // namespace

int Impl::RegisterObstacle(NavMeshObstacle& o) {
    int slot;
    if (!freeObstacles.empty()) {
        slot = freeObstacles.back();
        freeObstacles.pop_back();
    } else {
        slot = int(obstacles.size());
        obstacles.emplace_back();
    }
    ObstacleRecord& r = obstacles[size_t(slot)];
    r = ObstacleRecord{};
    r.used = true;
    r.obstacle = &o;
    return slot;
}

void Impl::UnregisterObstacle(int slot) {
    if (slot < 0 || size_t(slot) >= obstacles.size() || !obstacles[size_t(slot)].used) return;
    ObstacleRecord& r = obstacles[size_t(slot)];
    for (size_t i = 0; i < r.holes.size() && i < meshes.size(); ++i)
        if (r.holes[i] && meshes[i].world) meshes[i].pendingRemovals.push_back(r.holes[i]);
    r = ObstacleRecord{};
    freeObstacles.push_back(slot);
}

void Impl::ForgetHoles() {
    for (auto& r : obstacles) r.holes.clear();
    for (nav::Clearance& m : meshes) m.pendingRemovals.clear();
}

bool Impl::AddHole(nav::Clearance& m, dtObstacleRef& hole, const CarveShape& c) {
    float center[3];
    nav::ToDt(c.center, center);
    dtStatus s;
    if (c.box) {
        float half[3];
        nav::ToDt(c.half, half);
        s = m.world->cache()->addBoxObstacle(center, half, c.yaw, &hole);
    } else {
        s = m.world->cache()->addObstacle(center, c.radius, c.height, &hole);
    }
    if (dtStatusSucceed(s)) return true;
    hole = 0;
    // A full request queue drains by the next step; a full obstacle table does not.
    if (dtStatusDetail(s, DT_OUT_OF_MEMORY) && !warnedObstacles) {
        Log::Warning("Navigation: too many carving obstacles; the others do not carve");
        warnedObstacles = true;
    }
    return false;
}

void Impl::StepObstacles(float dt) {
    if (!Main()) return;
    // Removals the full request queue refused earlier.
    for (nav::Clearance& m : meshes) {
        if (!m.world) continue;
        std::vector<dtObstacleRef> retry;
        retry.swap(m.pendingRemovals);
        for (dtObstacleRef ref : retry)
            if (dtStatusDetail(m.world->cache()->removeObstacle(ref), DT_BUFFER_TOO_SMALL)) m.pendingRemovals.push_back(ref);
    }

    for (size_t i = 0; i < obstacles.size(); ++i) {
        ObstacleRecord& r = obstacles[i];
        if (!r.used) continue;
        // A destroyed obstacle gives its slot back in its OnDisable, at the frame's end.
        NavMeshObstacle* o = r.obstacle.get();
        if (!o) continue;
        r.holes.resize(meshes.size(), 0);
        auto dropHole = [&] {
            for (size_t k = 0; k < meshes.size(); ++k) {
                dtObstacleRef& hole = r.holes[k];
                if (hole && dtStatusDetail(meshes[k].world->cache()->removeObstacle(hole), DT_BUFFER_TOO_SMALL))
                    meshes[k].pendingRemovals.push_back(hole);
                hole = 0;
            }
        };
        if (!o->carving || !o->isActiveAndEnabled()) {
            dropHole();
            r.anchored = false;
            continue;
        }
        const CarveShape now = ShapeOf(*o, meshes[0].settings);
        if (!r.anchored || ShapeChange(now, r.anchor) > std::max(0.0f, o->moveThreshold)) {
            // Moved past the threshold: a stationary-only hole closes until it stands still again,
            // any other hole follows.
            r.anchor = now;
            r.still = 0;
            r.anchored = true;
            dropHole();
        } else {
            r.still += dt;
        }
        const bool carveNow = !o->carveOnlyStationary || r.still >= o->carvingTimeToStationary;
        if (carveNow && !r.holes[0]) {
            r.anchor = now;
            // Each mesh keeps its own clearance around the hole.
            for (size_t k = 0; k < meshes.size(); ++k)
                if (meshes[k].world && !r.holes[k]) AddHole(meshes[k], r.holes[k], k == 0 ? now : ShapeOf(*o, meshes[k].settings));
        }
    }
}

void Impl::FlushTileCache() {
    for (nav::Clearance& m : meshes) {
        if (!m.world) continue;
        bool upToDate = false;
        for (int i = 0; i < kMaxTileRebuildsPerStep && !upToDate; ++i)
            if (dtStatusFailed(m.world->cache()->update(0, m.world->mesh(), &upToDate))) break;
    }
}

// ---------------------------------------------------------------------------------------
// The component
// ---------------------------------------------------------------------------------------

void NavMeshObstacle::OnEnable() {
    if (Impl* m = Impl::Current(); m && slot_ < 0) slot_ = m->RegisterObstacle(*this);
}

void NavMeshObstacle::OnDisable() {
    if (slot_ < 0) return;
    if (Impl* m = Impl::Current()) m->UnregisterObstacle(slot_);
    slot_ = -1;
}

REGISTER_COMPONENT(NavMeshObstacle, Fields(shape, center, size, radius, height, carving, carveOnlyStationary,
                                           moveThreshold, carvingTimeToStationary));

}  // namespace bw
