// Ray casts, line casts, sphere casts and sphere overlaps against layer masks, each
// naming the child collider it reached.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace bw {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::ObjectKind;

namespace {

/// Rays of "infinite" length stop here (float precision stays near a millimetre).
constexpr float kFarAway = 10000;

// Filters in three stages: Object rejects whole objects during the broadphase, Resolve finds the
// collider behind a hit, and Collider then makes the exact decision on that one.
struct QueryFilter {
    uint32_t mask;
    bool triggers;

    // The signed mask is reinterpreted as bits, so -1 selects all 32 layers. UseGlobal reads the
    // setting here, once per query, so the choice can't change halfway through.
    QueryFilter(int layerMask, QueryTriggerInteraction q)
        : mask(uint32_t(layerMask)),
          triggers(q == QueryTriggerInteraction::Collide ||
                   (q == QueryTriggerInteraction::UseGlobal && detail::Settings().queriesHitTriggers)) {}

    /// Coarse test on a whole object (a body passes when any of its colliders might).
    bool Object(const btCollisionObject* o) const {
        // The user index says which record type the user pointer holds, so it must be checked
        // before either cast.
        switch (ObjectKind(o->getUserIndex())) {
            // Only layers are tested for a body. A single child may still fail, which is why each
            // callback calls Collider again after Resolve.
            case ObjectKind::Body: return static_cast<const BodyRecord*>(o->getUserPointer())->layerBits & mask;
            case ObjectKind::Static:
            case ObjectKind::Trigger: return Collider(static_cast<const ColliderRecord*>(o->getUserPointer()));
            default: return false;
        }
    }
    bool Collider(const ColliderRecord* c) const {
        // Layer 3 passes when bit 3 (value 8) is set in the mask. The null tests let callers pass
        // the result of Resolve straight in.
        return c && c->comp && ((mask >> c->layer) & 1u) && (triggers || !c->trigger());
    }
    /// The collider a hit on object `o` reached (child `info->m_triangleIndex` of a compound).
    ColliderRecord* Resolve(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info) const {
        switch (ObjectKind(o->getUserIndex())) {
            case ObjectKind::Body: {
                auto* b = static_cast<const BodyRecord*>(o->getUserPointer());
                if (b->compound) {
                    // For a compound, the index Bullet reports is used as the child number. With
                    // no info or an index out of range the result is null, which Collider rejects.
                    int i = info ? info->m_triangleIndex : -1;
                    if (i < 0 || i >= b->compound->getNumChildShapes()) return nullptr;
                    return static_cast<ColliderRecord*>(b->compound->getChildShape(i)->getUserPointer());
                }
                // Without a compound there is no child index to go by, so the first solid with a
                // valid shape stands for the body.
                for (ColliderRecord* c : b->solids)
                    if (c->valid) return c;
                return nullptr;
            }
            case ObjectKind::Static:
            case ObjectKind::Trigger: return static_cast<ColliderRecord*>(o->getUserPointer());
            default: return nullptr;
        }
    }
};

// One accepted hit. The fraction runs from 0 at the start of the cast to 1 at its end.
struct Hit {
    ColliderRecord* collider = nullptr;
    float fraction = 1;
    btVector3 normal{0, 0, 0};
};

// Only the rotation is applied, since a normal is a direction and must not be moved by the
// object's origin.
btVector3 WorldNormal(const btCollisionObject* o, const btVector3& n, bool inWorld) {
    return inWorld ? n : o->getWorldTransform().getBasis() * n;
}

// Keeps the nearest accepted hit. One instance is passed to several worlds in turn, so the closest
// fraction carries over and a later world can only win with a nearer hit.
struct ClosestRay : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    Hit best;
    explicit ClosestRay(QueryFilter f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        ColliderRecord* c = filter.Resolve(r.m_collisionObject, r.m_localShapeInfo);
        // Returning the unchanged fraction leaves the ray at its current length, so a rejected
        // collider can't hide one behind it. On equal fractions the first hit stays.
        if (!filter.Collider(c) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        best = {c, r.m_hitFraction, WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld)};
        return r.m_hitFraction;
    }
};

// Collects one hit for each collider along the whole ray. The map is keyed by collider id, which
// also gives the results a fixed order before they are sorted by distance.
struct AllRay : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    std::map<uint32_t, Hit> hits;  // nearest per collider
    explicit AllRay(QueryFilter f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        ColliderRecord* c = filter.Resolve(r.m_collisionObject, r.m_localShapeInfo);
        if (!filter.Collider(c)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        // The placeholder fraction 2 lies beyond the end of the ray, so the first real hit
        // replaces it. Later hits on the same collider replace it only when they are nearer.
        Hit& h = hits.try_emplace(c->id, Hit{c, 2, {}}).first->second;
        if (r.m_hitFraction < h.fraction)
            h = {c, r.m_hitFraction, WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorld)};
        return m_closestHitFraction;  // keep the whole ray
    }
};

// The sweep counterpart of ClosestRay. It also keeps the contact point, because a swept sphere
// touches things away from the line its centre follows.
struct ClosestSweep : btCollisionWorld::ConvexResultCallback {
    QueryFilter filter;
    Hit best;
    btVector3 point{0, 0, 0};
    explicit ClosestSweep(QueryFilter f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
        ColliderRecord* c = filter.Resolve(r.m_hitCollisionObject, r.m_localShapeInfo);
        if (!filter.Collider(c) || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        best = {c, r.m_hitFraction, WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorld)};
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// Gathers the distinct colliders touching the probe object, which is compared by address to tell
// the two sides of a contact apart.
struct Overlap : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe;
    std::vector<ColliderRecord*> found;
    Overlap(QueryFilter f, const btCollisionObject* p) : filter(f), probe(p) {}
    bool needsCollision(btBroadphaseProxy* p) const override {
        return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet can report pairs that are near but still apart; a positive distance means a gap,
        // so those don't count as overlaps.
        if (cp.getDistance() > 0) return 0;
        // The probe can be on either side of the pair.
        const btCollisionObjectWrapper* other = w0->getCollisionObject() == probe ? w1 : w0;
        ColliderRecord* c = nullptr;
        // Starts at the child shape and climbs to its parents until one carries a record.
        // BuildShape stores that record in the shape's user pointer.
        for (const btCollisionObjectWrapper* w = other; w && !c; w = w->m_parent)
            c = static_cast<ColliderRecord*>(w->getCollisionShape()->getUserPointer());
        if (!c) c = filter.Resolve(other->getCollisionObject(), nullptr);
        // One collider can produce several contact points, so it is added only once.
        if (filter.Collider(c) && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

// Builds the public result from a hit. With a length of 8, a fraction of 0.25 gives a distance of
// 2 and a point a quarter of the way along. The hit must have a collider whose component is still
// set.
RaycastHit MakeHit(const Hit& h, const btVector3& from, const btVector3& to, float length) {
    RaycastHit out;
    Collider* c = h.collider->comp;
    out.collider = c;
    out.object = &c->gameObject();
    out.transform = &c->transform();
    out.rigidbody = h.collider->body ? h.collider->body->comp : nullptr;
    out.point = ToBw(from.lerp(to, h.fraction));
    // A near-zero normal is passed on as it is, since normalising it would divide by almost
    // nothing.
    out.normal = ToBw(h.normal.fuzzyZero() ? h.normal : h.normal.normalized());
    out.distance = h.fraction * length;
    return out;
}

/// Checks and normalises a query ray; false (with an error) for a bad one.
bool PrepareRay(const Vector3& origin, const Vector3& direction, float maxDistance, btVector3& from, btVector3& to,
                float& length) {
    // Infinity is allowed as the distance and is shortened below; only NaN is refused.
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance)) {
        Log::Error("Physics query refused: its origin, direction or distance is not finite");
        return false;
    }
    float mag = direction.magnitude();
    // A zero direction or a distance of zero or less is an ordinary miss and logs nothing.
    if (mag <= 0 || maxDistance <= 0) return false;
    length = std::min(maxDistance, kFarAway);
    from = ToBt(origin);
    // Dividing by the magnitude makes the length count in world units: direction (0, 0, 5) with
    // distance 10 ends 10 units away, not 50.
    to = from + ToBt(direction / mag) * length;
    return true;
}

// Brings pending physics changes up to date before a query reads the worlds. Null means there is
// no physics system, and callers then report no hits.
PhysicsSystem::Impl* Ready() {
    PhysicsSystem::Impl* p = PhysicsImpl();
    if (p) p->EnsureReady();
    return p;
}

}  // namespace

namespace Physics {

// On a miss the caller's hit is left untouched.
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
             QueryTriggerInteraction q) {
    PhysicsSystem::Impl* p = Ready();
    btVector3 from, to;
    float length;
    if (!p || !PrepareRay(origin, direction, maxDistance, from, to, length)) return false;
    ClosestRay cb{QueryFilter(layerMask, q)};
    // The same callback visits each searched world, so the result is the nearest hit across them
    // all.
    for (btCollisionWorld* w : p->Searched()) w->rayTest(from, to, cb);
    if (!cb.best.collider) return false;
    hit = MakeHit(cb.best, from, to, length);
    return true;
}

bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
             QueryTriggerInteraction q) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, q);
}

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, QueryTriggerInteraction q) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, q);
}

std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                                   QueryTriggerInteraction q) {
    std::vector<RaycastHit> out;
    PhysicsSystem::Impl* p = Ready();
    btVector3 from, to;
    float length;
    if (!p || !PrepareRay(origin, direction, maxDistance, from, to, length)) return out;
    AllRay cb{QueryFilter(layerMask, q)};
    for (btCollisionWorld* w : p->Searched()) w->rayTest(from, to, cb);
    for (auto& [id, h] : cb.hits) out.push_back(MakeHit(h, from, to, length));
    // The hits arrive in id order and the sort is stable, so colliders at equal distance stay
    // ordered by id.
    std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return out;
}

// The difference vector is passed without normalising, because PrepareRay does that. Its length
// becomes the maximum distance, still subject to the kFarAway limit.
bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask, QueryTriggerInteraction q) {
    Vector3 d = end - start;
    float length = d.magnitude();
    // Written as a negation so that a NaN length is turned away along with zero.
    if (!(length > 0)) return false;
    return Raycast(start, d, hit, length, layerMask, q);
}

bool Linecast(const Vector3& start, const Vector3& end, int layerMask, QueryTriggerInteraction q) {
    RaycastHit hit;
    return Linecast(start, end, hit, layerMask, q);
}

bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit, float maxDistance,
                int layerMask, QueryTriggerInteraction q) {
    PhysicsSystem::Impl* p = Ready();
    btVector3 from, to;
    float length;
    if (!p || !PrepareRay(origin, direction, maxDistance, from, to, length)) return false;
    if (!(radius > 0) || !Finite(radius)) {
        Log::Error("Physics::SphereCast refused: the radius must be positive");
        return false;
    }
    btSphereShape sphere(radius);
    ClosestSweep cb{QueryFilter(layerMask, q)};
    for (btCollisionWorld* w : p->Searched())
        w->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                           btTransform(btQuaternion::getIdentity(), to), cb);
    if (!cb.best.collider) return false;
    hit = MakeHit(cb.best, from, to, length);
    // MakeHit places the point on the path of the sphere's centre, so the real contact point
    // replaces it. The distance remains how far the centre travelled.
    hit.point = ToBw(cb.point);
    return true;
}

std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layerMask, QueryTriggerInteraction q) {
    std::vector<Collider*> out;
    PhysicsSystem::Impl* p = Ready();
    if (!p) return out;
    if (!Finite(center) || !(radius >= 0) || !Finite(radius)) {
        Log::Error("Physics::OverlapSphere refused: its centre or radius is not valid");
        return out;
    }
    // A radius of zero is accepted and becomes a tiny sphere, which makes the call act as a point
    // test.
    btSphereShape sphere(std::max(radius, 1e-4f));
    // The probe lives on the stack and is never added to a world; contactTest only borrows it for
    // the call.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    Overlap cb(QueryFilter(layerMask, q), &probe);
    for (btCollisionWorld* w : p->Searched()) w->contactTest(&probe, cb);
    // Sorting by id keeps the result independent of the order in which the worlds report contacts.
    std::sort(cb.found.begin(), cb.found.end(), [](auto* a, auto* b) { return a->id < b->id; });
    for (ColliderRecord* c : cb.found) out.push_back(c->comp);
    return out;
}

// Builds the full overlap list and only asks whether it is empty, so it costs as much as
// OverlapSphere.
bool CheckSphere(const Vector3& center, float radius, int layerMask, QueryTriggerInteraction q) {
    return !OverlapSphere(center, radius, layerMask, q).empty();
}

void SyncTransforms() {
    if (PhysicsSystem::Impl* p = PhysicsImpl()) {
        p->SyncFields();
        p->SyncTransforms();
        p->Flush();
    }
}

}  // namespace Physics

}  // namespace bw
