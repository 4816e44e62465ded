// Colliders: registration, bounds, closest points and single-collider rays; the type
// registrations; the world settings behind Physics::.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

namespace bw {

using detail::ColliderRecord;

namespace {

/// The record with its shape built and its owner known, or null.
ColliderRecord* ReadyRecord(const Collider& c) {
    // A collider that is not registered (disabled, or no physics system running when it was
    // enabled) has no record, and callers then use their fallback.
    if (!c.record()) return nullptr;
    if (PhysicsSystem::Impl* p = PhysicsImpl()) p->EnsureReady();
    // Read again after EnsureReady instead of kept from the check above, because that call may
    // change what the collider points to.
    ColliderRecord* r = c.record();
    // Callers dereference the shape without testing it, so a record that is invalid or has no
    // shape counts as none.
    return r && r->valid && r->shape ? r : nullptr;
}

/// World pose of the collider's leaf shape.
btTransform LeafPose(const ColliderRecord& r) {
    // A collider on a body follows the simulated body through its local frame; one without a body
    // follows its transform. The shape offset comes last because it is expressed in the collider's
    // own frame.
    btTransform frame = r.body ? r.body->ObjectPose() * r.local : PoseOf(r.comp->transform());
    return frame * r.shapeOffset;
}

// Projects p on the line and clamps to the ends. With a = (0,-1,0), b = (0,1,0), p = (3,5,0), t is
// 12 / 4 = 3, clamped to 1, which gives b. A zero-length segment gives a instead of dividing by
// zero.
btVector3 ClosestOnSegment(const btVector3& a, const btVector3& b, const btVector3& p) {
    btVector3 ab = b - a;
    float len2 = ab.length2();
    float t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0f, 1.0f) : 0;
    return a + ab * t;
}

/// Closest point on a primitive in its own frame; `inside` when p is within it.
bool ClosestLocal(const btCollisionShape& s, const btVector3& p, btVector3& out) {
    switch (s.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
            // Clamping leaves a point inside unchanged. With half extents (1,1,1), (3, 0.5, -2)
            // becomes (1, 0.5, -1).
            out = btVector3(std::clamp(p.x(), -h.x(), h.x()), std::clamp(p.y(), -h.y(), h.y()),
                            std::clamp(p.z(), -h.z(), h.z()));
            return true;
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            float r = static_cast<const btSphereShape&>(s).getRadius();
            // The inside test also keeps the centre, whose length is zero, away from normalized().
            out = p.length2() <= r * r ? p : p.normalized() * r;
            return true;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& c = static_cast<const btCapsuleShape&>(s);
            int up = c.getUpAxis();
            btVector3 a(0, 0, 0), b(0, 0, 0);
            // Bullet's half height leaves out the round caps, so a and b are the cap centres and
            // the capsule is every point within the radius of that segment.
            a[up] = -c.getHalfHeight();
            b[up] = c.getHalfHeight();
            btVector3 q = ClosestOnSegment(a, b, p);
            float r = c.getRadius();
            // With half height 1 along y and radius 0.5, the point (0,3,0) has q = (0,1,0) and
            // ends at (0,1.5,0).
            out = (p - q).length2() <= r * r ? p : q + (p - q).normalized() * r;
            return true;
        }
        // `out` stays unset here, so the caller must not read it after false.
        default: return false;
    }
}

}  // namespace

Rigidbody* Collider::attachedRigidbody() const {
    if (record_) {
        // The owner is worked out lazily: a pending change in the hierarchy has to be settled
        // before the stored body can be believed.
        if (PhysicsSystem::Impl* p = PhysicsImpl(); p && (record_->ownerDirty || p->structureDirty)) p->EnsureReady();
        return record_ && record_->body ? record_->body->comp : nullptr;
    }
    // Without a record the hierarchy itself is searched, so a disabled collider can still name its
    // body.
    return GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const {
    ColliderRecord* r = ReadyRecord(*this);
    if (!r) return Bounds{transform().position(), {0, 0, 0}};
    btVector3 lo, hi;
    // The box is aligned to the world axes, so it grows as the shape turns: a unit cube turned 45
    // degrees about y spans about 1.41 along x and z.
    r->shape->getAabb(LeafPose(*r), lo, hi);
    return Bounds::FromMinMax(ToBw(lo), ToBw(hi));
}

Vector3 Collider::ClosestPoint(const Vector3& worldPoint) const {
    ColliderRecord* r = ReadyRecord(*this);
    // With no shape to measure, or a point that is not finite, the input comes back unchanged.
    if (!r || !Finite(worldPoint)) return worldPoint;
    btTransform pose = LeafPose(*r);
    btVector3 local = pose.invXform(ToBt(worldPoint)), out;
    if (ClosestLocal(*r->shape, local, out)) return ToBw(pose * out);
    if (r->shape->isConvex()) {
        btGjkEpaSolver2::sResults res;
        // A zero margin makes the query sphere a point. A distance of zero or less means the point
        // is on or inside the shape, which is its own closest point; otherwise the first witness
        // is the world point on the shape.
        float d = btGjkEpaSolver2::SignedDistance(ToBt(worldPoint), 0, static_cast<btConvexShape*>(r->shape.get()),
                                                  pose, res);
        return d <= 0 ? worldPoint : ToBw(res.witnesses[0]);
    }
    // Concave shapes are answered from their bounding box, so the result may lie off the real
    // surface.
    return bounds().ClosestPoint(worldPoint);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    ColliderRecord* r = ReadyRecord(*this);
    float mag = ray.direction.magnitude();
    // The negated comparisons also turn away NaN, which a plain `mag <= 0` would let through.
    if (!r || !(mag > 0) || !(maxDistance > 0) || !Finite(ray.origin) || !Finite(ray.direction)) return false;
    // The cap keeps the end point finite when the caller passes infinity.
    float length = std::min(maxDistance, 10000.0f);
    btVector3 from = ToBt(ray.origin), to = from + ToBt(ray.direction / mag) * length;
    btCollisionObject* owner = r->body ? static_cast<btCollisionObject*>(r->body->rb.get()) : r->object.get();
    if (!owner) return false;
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    // Passing this collider's own shape and pose, not the owner's, keeps the body's other
    // colliders out of the test; the owner only identifies the object hit.
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), owner, r->shape.get(),
                                    LeafPose(*r), cb);
    if (!cb.hasHit()) return false;
    hit.collider = const_cast<Collider*>(this);
    hit.object = &gameObject();
    hit.transform = &transform();
    hit.rigidbody = r->body ? r->body->comp : nullptr;
    hit.point = ToBw(cb.m_hitPointWorld);
    hit.normal = ToBw(cb.m_hitNormalWorld.normalized());
    // The direction was made unit length, so the fraction scales straight to world distance: 0.25
    // of a 40 m ray is 10 m.
    hit.distance = cb.m_closestHitFraction * length;
    return true;
}

void Collider::OnEnable() {
    if (PhysicsSystem::Impl* p = PhysicsImpl(); p && !record_) record_ = p->AddCollider(*this);
}

void Collider::OnDisable() {
    if (PhysicsSystem::Impl* p = PhysicsImpl(); p && record_) p->RemoveCollider(record_);
    // Cleared even when the physics system is already gone, so no stale pointer remains and a
    // later OnEnable can register again.
    record_ = nullptr;
}

// Harmless after an earlier OnDisable, since the record is null by then.
void Collider::OnDestroy() { OnDisable(); }

void MeshCollider::SetMesh(MeshPtr m) { mesh_ = std::move(m); }

// ---------------------------------------------------------------------------------------
// World settings
// ---------------------------------------------------------------------------------------

namespace Physics {

namespace {
bool ValidLayer(int l, const char* call) {
    if (l >= 0 && l < 32) return true;
    Log::Error(std::string("Physics::") + call + ": layer " + std::to_string(l) + " is outside 0..31");
    return false;
}
}  // namespace

void IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a, "IgnoreLayerCollision") || !ValidLayer(b, "IgnoreLayerCollision")) return;
    auto& m = detail::Settings().collides;
    if (ignore) {
        // The table is kept symmetric, so both rows change. Ignoring layers 3 and 5 clears bit 5
        // in row 3 and bit 3 in row 5.
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    if (PhysicsSystem::Impl* p = PhysicsImpl()) p->refilterAll = true;
}

bool GetIgnoreLayerCollision(int a, int b) {
    if (!ValidLayer(a, "GetIgnoreLayerCollision") || !ValidLayer(b, "GetIgnoreLayerCollision")) return false;
    return !detail::Settings().Collide(a, b);
}

int GetLayerCollisionMask(int layer) {
    if (!ValidLayer(layer, "GetLayerCollisionMask")) return 0;
    // Bit 31 becomes the sign, so a mask with every layer set reads as -1; test its bits, not its
    // size.
    return int(detail::Settings().collides[layer]);
}

Vector3 gravity() { return detail::Settings().gravity; }

void SetGravity(const Vector3& g) {
    if (!Finite(g)) {
        Log::Error("Physics::SetGravity refused: not finite");
        return;
    }
    detail::Settings().gravity = g;
    if (PhysicsSystem::Impl* p = PhysicsImpl())
        for (auto& b : p->bodies) {
            p->ApplyMass(*b);
            // A sleeping body would otherwise stay at rest under the new gravity.
            b->rb->activate(true);
        }
}

float sleepThreshold() { return detail::Settings().sleepThreshold; }

void SetSleepThreshold(float e) {
    // Written as a negation so that NaN is refused too; zero is allowed.
    if (!(e >= 0) || !Finite(e)) {
        Log::Error("Physics::SetSleepThreshold refused: must be a finite value >= 0");
        return;
    }
    detail::Settings().sleepThreshold = e;
}

int defaultSolverIterations() { return detail::Settings().defaultSolverIterations; }

void SetDefaultSolverIterations(int n) {
    if (n < 1) {
        Log::Error("Physics::SetDefaultSolverIterations refused: must be at least 1");
        return;
    }
    // Only the setting changes; unlike SetGravity, this visits and wakes no body.
    detail::Settings().defaultSolverIterations = n;
}

bool queriesHitTriggers() { return detail::Settings().queriesHitTriggers; }
void SetQueriesHitTriggers(bool on) { detail::Settings().queriesHitTriggers = on; }

}  // namespace Physics

// ---------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------

REGISTER_RECORD(PhysicMaterial, Fields(dynamicFriction, staticFriction, bounciness));
REGISTER_RECORD(JointSpring, Fields(spring, damper, targetPosition));
REGISTER_RECORD(JointLimits, Fields(min, max));

REGISTER_COMPONENT(Rigidbody,
                   Fields(mass, drag, angularDrag, useGravity, isKinematic, kinematicHitBox, freezePositionX,
                          freezePositionY, freezePositionZ, freezeRotationX, freezeRotationY, freezeRotationZ,
                          maxAngularVelocity, solverIterations, solverVelocityIterations, sleepThreshold,
                          useCenterOfMass, centerOfMass),
                   Operations(WakeUp, Sleep, SetKinematic, SetUseGravity, SetDrag, SetAngularDrag, SetMass,
                              ReleaseConstraints, ResetInertiaTensor));
// Fields shared by the collider types are listed once here; the derived registrations name
// Collider as their base and add their own.
REGISTER_COMPONENT(Collider, Fields(isTrigger, center, material));
REGISTER_COMPONENT_DERIVED(BoxCollider, Collider, Fields(size));
REGISTER_COMPONENT_DERIVED(SphereCollider, Collider, Fields(radius));
REGISTER_COMPONENT_DERIVED(CapsuleCollider, Collider, Fields(radius, height, direction));
// The mesh is not among the fields; it is set through SetMesh.
REGISTER_COMPONENT_DERIVED(MeshCollider, Collider, Fields(convex));
REGISTER_COMPONENT(HingeJoint, Fields(connectedBody, anchor, axis, useSpring, spring, useLimits, limits, breakForce,
                                      breakTorque, enableCollision));

}  // namespace bw
