// Rigidbody: velocities, forces in four modes, kinematic moves, sleep and field setters.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <cmath>

namespace bw {

using detail::BodyRecord;

namespace {

/// The body ready for use (pending shape changes built), or null when inert.
BodyRecord* Ready(const Rigidbody& r) {
    BodyRecord* b = r.record();
    if (b)
        if (PhysicsSystem::Impl* p = PhysicsImpl()) p->EnsureReady();
    // The record is read again instead of returning b, so the caller gets the state as EnsureReady
    // left it.
    return r.record();
}

// Returns true when the value is bad, so callers use it as an early exit.
bool Refuse(const Rigidbody& r, const char* what, const Vector3& v) {
    if (Finite(v)) return false;
    Log::Error(std::string("Rigidbody on ") + PathOf(r.gameObject()) + ": " + what + " refused, not finite");
    return true;
}

// Gives the torque that produces a wanted angular acceleration. Bullet stores the inverse inertia
// along the body's own axes, so the vector is turned into that frame, divided and turned back.
btVector3 WorldInertiaTimes(const btRigidBody& rb, const btVector3& alpha) {
    // I_world * alpha = R * I_local * R^T * alpha.
    const btMatrix3x3& R = rb.getWorldTransform().getBasis();
    btVector3 local = R.transpose() * alpha;
    btVector3 inv = rb.getInvInertiaDiagLocal();
    // An inverse of 0 means the axis can't turn, so it gets 0 instead of a division by zero. With
    // an inverse of 0.5, a local value of 3 becomes 6.
    for (int i = 0; i < 3; ++i) local[i] = inv[i] > 0 ? local[i] / inv[i] : 0;
    return R * local;
}

// Force and Impulse go in unchanged. Acceleration and VelocityChange are multiplied by the mass,
// which Bullet divides out again: a velocity change of 3 on mass 2 is sent as impulse 6. Kinematic
// bodies ignore forces.
void Apply(BodyRecord& b, const btVector3& f, const btVector3* at, ForceMode mode) {
    btRigidBody& rb = *b.rb;
    if (b.isKinematic) return;
    // Bullet wants the offset from the centre of mass, which is the origin of the body's world
    // transform.
    btVector3 rel = at ? *at - rb.getWorldTransform().getOrigin() : btVector3(0, 0, 0);
    switch (mode) {
        case ForceMode::Force: at ? rb.applyForce(f, rel) : rb.applyCentralForce(f); break;
        case ForceMode::Acceleration: at ? rb.applyForce(f * b.mass, rel) : rb.applyCentralForce(f * b.mass); break;
        case ForceMode::Impulse: at ? rb.applyImpulse(f, rel) : rb.applyCentralImpulse(f); break;
        case ForceMode::VelocityChange:
            at ? rb.applyImpulse(f * b.mass, rel) : rb.applyCentralImpulse(f * b.mass);
            break;
    }
    // A sleeping body wouldn't respond to the push, so it is woken.
    rb.activate(true);
}

void ApplyTorque(BodyRecord& b, const btVector3& t, ForceMode mode) {
    btRigidBody& rb = *b.rb;
    if (b.isKinematic) return;
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(t); break;
        // Bullet multiplies torque by the inverse inertia, so passing inertia times the value
        // leaves just the requested acceleration.
        case ForceMode::Acceleration: rb.applyTorque(WorldInertiaTimes(rb, t)); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange:
            // The velocity is changed directly, so inertia plays no part. The angular factor
            // scales the change on each axis, and a factor of 0 blocks it.
            rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
            break;
    }
    rb.activate(true);
}

/// Ready, with a hit box's velocity derived from its last move.
BodyRecord* Moving(const Rigidbody& r) {
    BodyRecord* b = Ready(r);
    if (b) PhysicsImpl()->DeriveMotion(*b);
    return b;
}

// Pushes the component's fields to its body. While there is no record only the fields change, and
// AddBody applies them when the component is enabled.
void Sync(Rigidbody& r) {
    if (BodyRecord* b = r.record())
        if (PhysicsSystem::Impl* p = PhysicsImpl()) p->ApplyBodyFields(*b, false);
}

}  // namespace

Vector3 Rigidbody::velocity() const {
    BodyRecord* b = Moving(*this);
    return b ? ToBw(b->rb->getLinearVelocity()) : Vector3{0, 0, 0};
}

void Rigidbody::SetVelocity(const Vector3& v) {
    if (Refuse(*this, "velocity", v)) return;
    if (BodyRecord* b = Ready(*this); b && !b->isKinematic) {
        // The linear factor scales each axis, so an axis with factor 0 gets no velocity.
        b->rb->setLinearVelocity(ToBt(v) * b->rb->getLinearFactor());
        // Setting zero doesn't wake a sleeping body; any other velocity must, or it wouldn't move.
        if (v.sqrMagnitude() > 0) b->rb->activate(true);
    }
}

Vector3 Rigidbody::angularVelocity() const {
    BodyRecord* b = Moving(*this);
    return b ? ToBw(b->rb->getAngularVelocity()) : Vector3{0, 0, 0};
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    if (Refuse(*this, "angular velocity", w)) return;
    if (BodyRecord* b = Ready(*this); b && !b->isKinematic) {
        b->rb->setAngularVelocity(ToBt(w) * b->rb->getAngularFactor());
        if (w.sqrMagnitude() > 0) b->rb->activate(true);
    }
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (Refuse(*this, "force", force)) return;
    if (BodyRecord* b = Ready(*this)) Apply(*b, ToBt(force), nullptr, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& p, ForceMode mode) {
    if (Refuse(*this, "force", force) || Refuse(*this, "force position", p)) return;
    btVector3 at = ToBt(p);
    if (BodyRecord* b = Ready(*this)) Apply(*b, ToBt(force), &at, mode);
}

// Turns the force from the body's axes to world axes, then relies on AddForce for the checks.
void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    AddForce(rotation() * force, mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (Refuse(*this, "torque", torque)) return;
    if (BodyRecord* b = Ready(*this)) ApplyTorque(*b, ToBt(torque), mode);
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
    AddTorque(rotation() * torque, mode);
}

// Pushes the centre of mass away from the explosion, so it adds no spin. Bad numbers make it
// return without effect; only a bad position is logged.
void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!Finite(force) || !Finite(radius) || !Finite(upwardsModifier) || Refuse(*this, "explosion position", position))
        return;
    Vector3 com = worldCenterOfMass();
    // Lowering the origin by the modifier tilts the push upwards without moving the real
    // explosion.
    Vector3 origin = position - Vector3{0, upwardsModifier, 0};
    Vector3 d = com - origin;
    float dist = d.magnitude();
    if (radius > 0 && dist > radius) return;
    // The force falls off linearly: at distance 2 with radius 8 it keeps 0.75 of its strength. A
    // radius of zero or less means full force at any distance.
    float falloff = radius > 0 ? 1 - dist / radius : 1;
    // When the centre of mass sits on the origin there is no direction to use, so the push goes
    // straight up.
    Vector3 dir = dist > 1e-6f ? d / dist : Vector3::up();
    AddForce(dir * (force * falloff), mode);
}

// A kinematic body records a target for the step, while a dynamic one is moved at once. Without a
// body the transform is set directly.
void Rigidbody::MovePosition(const Vector3& p) {
    if (Refuse(*this, "MovePosition", p)) return;
    BodyRecord* b = Ready(*this);
    if (!b) {
        transform().SetPosition(p);
        return;
    }
    // Starting from a pending target keeps an earlier MoveRotation, so both calls can combine into
    // one move.
    btTransform pose = b->hasTarget ? b->target : b->ObjectPose();
    pose.setOrigin(ToBt(p));
    if (b->isKinematic) {
        b->target = pose;
        b->hasTarget = true;
        b->rb->setWorldTransform(pose * b->principal);  // the step derives its velocity from the move
    } else {
        b->rb->setWorldTransform(pose * b->principal);
        // The interpolation transform moves too, so the jump isn't taken for motion.
        b->rb->setInterpolationWorldTransform(pose * b->principal);
    }
    b->rb->activate(true);
    PhysicsImpl()->UpdateBox(*b);
}

void Rigidbody::MoveRotation(const Quaternion& q) {
    if (!Finite(q)) {
        Log::Error("Rigidbody on " + PathOf(gameObject()) + ": MoveRotation refused, not finite");
        return;
    }
    BodyRecord* b = Ready(*this);
    if (!b) {
        transform().SetRotation(q);
        return;
    }
    btTransform pose = b->hasTarget ? b->target : b->ObjectPose();
    // Only the rotation is replaced, so a target position from an earlier MovePosition survives.
    // Normalising keeps the basis free of scale.
    pose.setRotation(ToBt(Quaternion::Normalize(q)));
    if (b->isKinematic) {
        b->target = pose;
        b->hasTarget = true;
        b->rb->setWorldTransform(pose * b->principal);
    } else {
        b->rb->setWorldTransform(pose * b->principal);
        b->rb->setInterpolationWorldTransform(pose * b->principal);
    }
    b->rb->activate(true);
    PhysicsImpl()->UpdateBox(*b);
}

Vector3 Rigidbody::position() const {
    BodyRecord* b = Ready(*this);
    // Read through ObjectPose because the Bullet transform is the object's pose times principal,
    // not the object's pose itself.
    return b ? ToBw(b->ObjectPose().getOrigin()) : transform().position();
}

Quaternion Rigidbody::rotation() const {
    BodyRecord* b = Ready(*this);
    return b ? ToBw(b->ObjectPose().getRotation()) : transform().rotation();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    BodyRecord* b = Ready(*this);
    return b ? ToBw(b->rb->getWorldTransform().getOrigin()) : transform().position();
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& p) const {
    BodyRecord* b = Moving(*this);
    if (!b) return {0, 0, 0};
    // Despite its name, the Bullet call takes an offset from the centre of mass in world axes. It
    // returns the linear velocity plus the part caused by spin.
    return ToBw(b->rb->getVelocityInLocalPoint(ToBt(p) - b->rb->getWorldTransform().getOrigin()));
}

// Reads the current state without calling Ready, so pending changes aren't built for it.
bool Rigidbody::IsSleeping() const {
    BodyRecord* b = record_;
    return b && b->rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (record_) record_->rb->activate(true);
}

// Velocities and gathered forces are cleared before the state changes, so no old motion is left
// for when the body wakes.
void Rigidbody::Sleep() {
    if (!record_) return;
    btRigidBody& rb = *record_->rb;
    record_->motionDue = false;
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
    rb.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::SetKinematic(bool on) {
    isKinematic = on;
    Sync(*this);
}
void Rigidbody::SetUseGravity(bool on) {
    useGravity = on;
    Sync(*this);
}
void Rigidbody::SetDrag(float d) {
    drag = d;
    Sync(*this);
}
void Rigidbody::SetAngularDrag(float d) {
    angularDrag = d;
    Sync(*this);
}
void Rigidbody::SetMass(float m) {
    mass = m;
    Sync(*this);
}
void Rigidbody::SetMaxAngularVelocity(float w) {
    maxAngularVelocity = w;
    Sync(*this);
}
void Rigidbody::SetSolverIterations(int n) {
    solverIterations = n;
    Sync(*this);
}

void Rigidbody::SetFreezePosition(bool x, bool y, bool z) {
    freezePositionX = x;
    freezePositionY = y;
    freezePositionZ = z;
    Sync(*this);
}

void Rigidbody::SetFreezeRotation(bool x, bool y, bool z) {
    freezeRotationX = x;
    freezeRotationY = y;
    freezeRotationZ = z;
    Sync(*this);
}

// Each call syncs on its own, so the fields are applied twice.
void Rigidbody::ReleaseConstraints() {
    SetFreezePosition(false, false, false);
    SetFreezeRotation(false, false, false);
}

// The flag makes the given centre count; ResetCenterOfMass clears only the flag and leaves the
// stored vector.
void Rigidbody::SetCenterOfMass(const Vector3& local) {
    centerOfMass = local;
    useCenterOfMass = true;
    Sync(*this);
}

void Rigidbody::ResetCenterOfMass() {
    useCenterOfMass = false;
    Sync(*this);
}

// Marks the body's shape for rebuilding and does that work at once, so the result is ready on
// return. Without a record it does nothing.
void Rigidbody::ResetInertiaTensor() {
    if (!record_) return;
    record_->shapeDirty = true;
    if (PhysicsSystem::Impl* p = PhysicsImpl()) {
        p->structureDirty = true;
        p->EnsureReady();
    }
}

void Rigidbody::OnEnable() {
    // The record_ test keeps a second call from registering a second body.
    if (PhysicsSystem::Impl* p = PhysicsImpl(); p && !record_) record_ = p->AddBody(*this);
}

// The pointer is cleared even when the physics system is already gone, so it can't dangle. That
// also makes the repeated call from OnDestroy harmless.
void Rigidbody::OnDisable() {
    if (PhysicsSystem::Impl* p = PhysicsImpl(); p && record_) p->RemoveBody(record_);
    record_ = nullptr;
}

void Rigidbody::OnDestroy() { OnDisable(); }

}  // namespace bw
