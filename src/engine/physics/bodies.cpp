// Bodies: compound shapes, mass properties, field changes, static colliders and triggers.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace bw {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::ObjectKind;

namespace {

/// A collider's frame in its body's object frame; exactly the identity on the body's own object
/// (the round trip through the world pose would leave rounding in it).
btTransform LocalFrame(const Transform& body, const btTransform& bodyInverse, const Transform& collider) {
    // Compares addresses, not poses: a child object that happens to sit at the same pose still
    // takes the computed route.
    return &collider == &body ? btTransform::getIdentity() : bodyInverse * PoseOf(collider);
}

// Keeps the list sorted by id, so compound children and sums come out in the same order however
// colliders were attached. Adding the same record twice has no effect.
void InsertById(std::vector<ColliderRecord*>& v, ColliderRecord* c) {
    auto it = std::lower_bound(v.begin(), v.end(), c, [](auto* a, auto* b) { return a->id < b->id; });
    if (it == v.end() || *it != c) v.insert(it, c);
}

// The object only borrows the record's shape and points back at the record, so it must be gone
// before either of them. The user index tells which record type the user pointer leads to.
btCollisionObject* MakeObject(ColliderRecord& c, bool trigger, bool attached) {
    c.object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = c.object.get();
    o->setCollisionShape(c.shape.get());
    o->setUserPointer(&c);
    o->setUserIndex(int(trigger ? ObjectKind::Trigger : ObjectKind::Static));
    int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    // Attached triggers follow a body and are always tested; static ones wait for movers.
    o->forceActivationState(attached ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    return o;
}

// `bad` is only ever raised, never cleared, so one flag can gather the result of several fields.
// NaN needs its own test because `value < 0` is false for it.
float ValidOr(float value, float fallback, bool allowInfinity, bool& bad) {
    if (std::isnan(value) || value < 0 || (!allowInfinity && std::isinf(value))) {
        bad = true;
        return fallback;
    }
    return value;
}

}  // namespace

// Recreates the broadphase proxy, which drops the cached pairs and lets the filters judge them
// anew. The kind is tested before the cast, since only a Body's user pointer is a BodyRecord.
void PhysicsSystem::Impl::Readd(btCollisionObject& o) {
    if (!o.getBroadphaseHandle()) return;
    const bool hitBox = o.getUserIndex() == int(ObjectKind::Body) && static_cast<BodyRecord*>(o.getUserPointer())->hitBox;
    (hitBox ? *hitBoxes : *world).refreshBroadphaseProxy(&o);
}

void PhysicsSystem::Impl::PlaceBody(BodyRecord& b) {
    btRigidBody& rb = *b.rb;
    // Set before anything else: the choice of world below, Readd, ParkJoint and UpdateBox all go
    // by this flag.
    b.hitBox = b.isKinematic && b.kinematicHitBox;
    if (b.hitBox) {
        rb.setIslandTag(-1);  // never joins an island of the step (nor do its joints)
        // The first hit box step measures its motion from here, and motion left from an earlier
        // placement is dropped.
        b.stepPose = rb.getWorldTransform();
        b.motionDue = false;
        hitBoxes->addCollisionObject(&rb);
    } else {
        world->addRigidBody(&rb);
    }
    // Its triggers touch nothing while it is a hit box: their pairs are judged again.
    for (ColliderRecord* t : b.triggers)
        if (t->object) Readd(*t->object);
    for (detail::JointRecord* j : b.joints) ParkJoint(*j);
}

void PhysicsSystem::Impl::ParkJoint(detail::JointRecord& j) {
    // A joint rests only when neither end is simulated: its own body is a hit box and the other is
    // one too or absent. A hit box tied to a physical body keeps its joint active.
    const bool park = j.c && j.own && j.own->hitBox && (!j.other || j.other->hitBox);
    // Makes repeated calls harmless: a constraint is never added or removed twice.
    if (park == j.parked) return;
    if (park) world->removeConstraint(j.c.get());
    else world->addConstraint(j.c.get(), !j.enableCollision);
    j.parked = park;
}

// Must run while hitBox still tells where the body was placed; PlaceBody then sets the new value.
void PhysicsSystem::Impl::UnplaceBody(BodyRecord& b) {
    DeriveMotion(b);  // a ragdoll starts with its bones' last motion
    if (b.hitBox) hitBoxes->removeCollisionObject(b.rb.get());
    else world->removeRigidBody(b.rb.get());
}

// Postpones the velocity calculation for hit boxes. A step only stores its two poses and its
// duration, and DeriveMotion works out the velocity when it is wanted.
void PhysicsSystem::Impl::NoteHitBoxStep(BodyRecord& b, float dt) {
    btRigidBody& rb = *b.rb;
    // A joint to a physical body is solved with this body's velocity: that one is due now.
    for (const detail::JointRecord* j : b.joints)
        if (j->c && !j->parked) {
            rb.saveKinematicState(dt);
            b.stepPose = rb.getWorldTransform();
            b.motionDue = false;
            return;
        }
    // The previous pose has to be saved before stepPose is overwritten. If no one asked for the
    // motion of the step before, it is replaced, so only the latest step counts.
    rb.setInterpolationWorldTransform(b.stepPose);
    b.stepPose = rb.getWorldTransform();
    b.stepDt = dt;
    b.motionDue = true;
}

// Does its work once per noted step; further calls return at once. A move of 0.1 m in a 0.02 s
// step gives 5 m/s.
void PhysicsSystem::Impl::DeriveMotion(BodyRecord& b) {
    if (!b.motionDue) return;
    b.motionDue = false;
    btRigidBody& rb = *b.rb;
    btVector3 linear, angular;
    btTransformUtil::calculateVelocity(rb.getInterpolationWorldTransform(), b.stepPose, b.stepDt, linear, angular);
    rb.setLinearVelocity(linear);
    rb.setAngularVelocity(angular);
    rb.setInterpolationLinearVelocity(linear);
    rb.setInterpolationAngularVelocity(angular);
    // Closes the interval, leaving the body as saveKinematicState would have left it.
    rb.setInterpolationWorldTransform(b.stepPose);
}

void PhysicsSystem::Impl::UpdateBox(BodyRecord& b) { (b.hitBox ? *hitBoxes : *world).updateSingleAabb(b.rb.get()); }

void PhysicsSystem::Impl::PlaceStatic(ColliderRecord& c) {
    // Colliders of a body are placed through that body, and invalid ones have no object.
    if (!c.object || c.body) return;
    btTransform pose = PoseOf(c.comp->transform());
    // A NaN or infinite pose would spoil the bounds in the broadphase, so the object stays where
    // it was last.
    if (!Finite(pose)) return;
    c.object->setWorldTransform(pose * c.shapeOffset);
    world->updateSingleAabb(c.object.get());
}

// Attached triggers live in the main world even when their body is a hit box, hence `world` here
// and not the choice UpdateBox makes.
void PhysicsSystem::Impl::UpdateAttachedTriggers(BodyRecord& b) {
    if (b.triggers.empty()) return;
    btTransform objectPose = b.ObjectPose();
    const btTransform& identity = btTransform::getIdentity();
    for (ColliderRecord* t : b.triggers) {
        if (!t->object) continue;
        // Most sit on their body's own object, centred: the products with the identity are skipped.
        const btTransform frame = t->local == identity ? objectPose : objectPose * t->local;
        t->object->setWorldTransform(t->shapeOffset == identity ? frame : frame * t->shapeOffset);
        world->updateSingleAabb(t->object.get());
    }
}

void PhysicsSystem::Impl::AttachCollider(ColliderRecord& c, BodyRecord* owner) {
    c.body = owner;
    c.layer = c.comp->gameObject().layer();
    // Owner and layer are recorded even for an invalid collider, but it gets no object and joins
    // no list.
    if (!c.valid) return;
    bool trigger = c.trigger();
    if (owner) {
        if (trigger) {
            Transform& bodyT = owner->comp->transform();
            c.local = LocalFrame(bodyT, PoseOf(bodyT).inverse(), *c.transform);
            world->addCollisionObject(MakeObject(c, true, true));
            UpdateAttachedTriggers(*owner);
            InsertById(owner->triggers, &c);
        } else {
            // A solid gets no collision object of its own. Its shape becomes part of the body's
            // shape at the next rebuild.
            InsertById(owner->solids, &c);
            owner->shapeDirty = true;
        }
    } else {
        world->addCollisionObject(MakeObject(c, trigger, false));
        PlaceStatic(c);
    }
}

void PhysicsSystem::Impl::DetachCollider(ColliderRecord& c) {
    if (c.object) {
        // The world holds a raw pointer to the object, so removal comes before destruction.
        world->removeCollisionObject(c.object.get());
        c.object.reset();
    }
    if (BodyRecord* b = c.body) {
        // Reports whether the collider was in the list, so that only the loss of a solid leads to
        // a rebuild. Erasing keeps the order by id.
        auto drop = [&c](std::vector<ColliderRecord*>& v) {
            auto it = std::find(v.begin(), v.end(), &c);
            if (it == v.end()) return false;
            v.erase(it);
            return true;
        };
        drop(b->triggers);
        // The body's shape refers to this collider's shape: rebuild it now, before the shape goes.
        if (drop(b->solids)) RebuildBody(*b);
    }
    c.body = nullptr;
}

// Derives shape, centre of mass, inertia and filter masks from the valid solids, then moves the
// Bullet body so that the object itself stays in place. Bullet wants the body's origin at the
// centre of mass; `principal` is the pose of that frame within the object.
void PhysicsSystem::Impl::RebuildBody(BodyRecord& b) {
    btRigidBody& rb = *b.rb;
    Transform& bodyT = b.comp->transform();
    // The object pose the body has now (its transform once it has been simulated).
    btTransform objectPose = b.ObjectPose();
    // Taken from the Transform, not from the simulated pose, because the colliders' poses are read
    // from their Transforms as well; mixing the two would shift the shapes.
    btTransform objectInv = PoseOf(bodyT).inverse();
    btVector3 oldCom = rb.getWorldTransform().getOrigin();

    std::vector<ColliderRecord*> parts;
    for (ColliderRecord* c : b.solids)
        if (c->valid && c->shape) parts.push_back(c);
    b.layerBits = 0;
    b.collideMask = 0;
    for (ColliderRecord* c : parts) {
        c->local = LocalFrame(bodyT, objectInv, *c->transform);
        c->layer = c->comp->gameObject().layer();
        // The body answers for all its parts: colliders on layers 3 and 5 give the bits 8 | 32 =
        // 40, and the collide masks are united the same way.
        b.layerBits |= 1u << c->layer;
        b.collideMask |= detail::Settings().collides[c->layer];
    }
    // Without solids the body's own object supplies the layer, so the masks are not left at zero.
    if (parts.empty()) {
        b.layerBits = 1u << b.comp->gameObject().layer();
        b.collideMask = detail::Settings().collides[b.comp->gameObject().layer()];
    }

    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* shape = &emptyShape;
    btTransform principal = btTransform::getIdentity();
    // For a solid ball 2/5 r^2 applies: 0.4 * 0.5^2 = 0.1 for each kilogram.
    btVector3 inertiaPerKg(0.1f, 0.1f, 0.1f);  // a 1 m ball when there is no collider
    Vector3 scale = bodyT.lossyScale();
    // centerOfMass is given before scaling: (0, 1, 0) on an object scaled by 2 lies 2 units up.
    btVector3 customCom = ToBt(Vector3::Scale(b.comp->centerOfMass, scale));
    // A lone collider needs no compound: its shape is used directly and the body frame is laid on
    // the shape's own frame. A custom centre rules this out, as the shape would then have to sit
    // off the origin.
    if (parts.size() == 1 && !b.comp->useCenterOfMass) {
        shape = parts[0]->shape.get();
        principal = parts[0]->local * parts[0]->shapeOffset;
        shape->calculateLocalInertia(1, inertiaPerKg);
    } else if (!parts.empty()) {
        // Centre of mass and principal axes from the colliders, each weighing by its volume.
        btCompoundShape temp(false, int(parts.size()));
        std::vector<btScalar> masses;
        float total = 0;
        for (ColliderRecord* c : parts) total += c->volume;
        for (ColliderRecord* c : parts) {
            temp.addChildShape(c->local * c->shapeOffset, c->shape.get());
            // The weights add up to 1, so the inertia comes out per kilogram: volumes 1 and 3
            // weigh 0.25 and 0.75. ApplyMass multiplies by the real mass later.
            masses.push_back(c->volume / total);
        }
        temp.calculatePrincipalAxisTransform(masses.data(), principal, inertiaPerKg);
        // Replaces the origin only; the axes and the inertia stay as computed from the volumes.
        if (b.comp->useCenterOfMass) principal.setOrigin(customCom);
        compound = std::make_unique<btCompoundShape>(true, int(parts.size()));
        btTransform inv = principal.inverse();
        // Each child is expressed relative to the new body frame, so that `principal` times the
        // child's pose gives its old place in the object.
        for (ColliderRecord* c : parts) compound->addChildShape(inv * c->local * c->shapeOffset, c->shape.get());
        shape = compound.get();
    } else if (b.comp->useCenterOfMass) {
        principal.setOrigin(customCom);
    }
    // Bullet reads a zero inertia as one that cannot be turned, so a tiny floor is used. The
    // negated comparison catches NaN too.
    for (int i = 0; i < 3; ++i)
        if (!(inertiaPerKg[i] > 1e-9f)) inertiaPerKg[i] = 1e-9f;

    // The body must point at the new shape before the next line destroys the old compound.
    rb.setCollisionShape(shape);
    b.compound = std::move(compound);
    b.principal = principal;
    b.principalIsIdentity = principal == btTransform::getIdentity();
    b.frameVersion++;
    b.inertiaPerKg = inertiaPerKg;
    btTransform com = objectPose * principal;
    rb.setWorldTransform(com);
    // On the first placement both poses agree, so no motion is measured from the body's initial
    // pose.
    if (!b.placed) rb.setInterpolationWorldTransform(com);
    b.placed = true;
    // The centre-of-mass velocity of a spinning body changes when the centre moves.
    btVector3 shift = com.getOrigin() - oldCom;
    // Adds the spin times the shift: turning at 2 rad/s about y with the centre moved by (1, 0, 0)
    // adds (0, 0, -2).
    rb.setLinearVelocity(rb.getLinearVelocity() + rb.getAngularVelocity().cross(shift));
    ApplyMass(b);
    if (rb.getBroadphaseHandle()) {
        Readd(rb);  // new pairs for the new shape and layers
        UpdateBox(b);
    }
    b.shapeDirty = false;
    // Comes after the new pose and `principal` are stored, since the object pose is worked out
    // from them.
    UpdateAttachedTriggers(b);
    // Constraint frames are relative to the centre of mass, which may just have moved.
    for (detail::JointRecord* j : b.joints) RefreshJointFrames(*j);
}

void PhysicsSystem::Impl::ApplyMass(BodyRecord& b) {
    btRigidBody& rb = *b.rb;
    if (b.isKinematic) {
        // Zero mass gives Bullet an infinite one: contacts and joints cannot push the body.
        rb.setMassProps(0, btVector3(0, 0, 0));
    } else {
        rb.setMassProps(b.mass, b.inertiaPerKg * b.mass);
        // Has to follow setMassProps, because Bullet turns the acceleration into a force with the
        // mass set at that moment.
        rb.setGravity(b.useGravity ? ToBt(detail::Settings().gravity) : btVector3(0, 0, 0));
    }
    rb.updateInertiaTensor();
}

// Compares the component's fields with the values last applied and passes on only the differences;
// `force` applies them regardless. A refused value leaves the last applied one in use.
void PhysicsSystem::Impl::ApplyBodyFields(BodyRecord& b, bool force) {
    Rigidbody& r = *b.comp;
    btRigidBody& rb = *b.rb;
    // Polled every step: fields that all read as applied (so all valid) change nothing. Every
    // field the pass below reads is compared here; a new one must be too.
    if (!force && r.mass == b.mass && r.drag == b.drag && r.angularDrag == b.angularDrag &&
        r.maxAngularVelocity == b.maxAngularVelocity && r.sleepThreshold == b.sleepThreshold &&
        r.solverIterations == b.solverIterations && r.solverVelocityIterations >= 0 &&
        (r.solverVelocityIterations == 0 ? r.solverIterations : r.solverVelocityIterations) == b.velocityIterations &&
        r.useGravity == b.useGravity &&
        r.isKinematic == b.isKinematic && r.kinematicHitBox == b.kinematicHitBox &&
        r.useCenterOfMass == b.useCenterOfMass && r.centerOfMass == b.centerOfMass &&
        r.freezePositionX == bool(b.freeze & 1) && r.freezePositionY == bool(b.freeze & 2) &&
        r.freezePositionZ == bool(b.freeze & 4) && r.freezeRotationX == bool(b.freeze & 8) &&
        r.freezeRotationY == bool(b.freeze & 16) && r.freezeRotationZ == bool(b.freeze & 32)) {
        // All fields are valid again, so the next bad value is logged anew.
        b.reported = false;
        return;
    }
    bool bad = false;
    // Zero, negative, NaN and infinite masses are refused.
    float mass = (Finite(r.mass) && r.mass > 0) ? r.mass : (bad = true, b.mass);
    float drag = ValidOr(r.drag, b.drag, false, bad);
    float angularDrag = ValidOr(r.angularDrag, b.angularDrag, true, bad);
    float maxAngular = ValidOr(r.maxAngularVelocity, b.maxAngularVelocity, true, bad);
    float sleep = ValidOr(r.sleepThreshold, b.sleepThreshold, false, bad);
    int iterations = r.solverIterations >= 1 ? r.solverIterations : (bad = true, b.solverIterations);
    // Zero means as many as solverIterations: 8 and 0 give 8 velocity iterations. A negative count
    // is refused.
    int velocityIterations = r.solverVelocityIterations >= 1 ? r.solverVelocityIterations
                             : r.solverVelocityIterations == 0 ? iterations
                                                               : (bad = true, b.velocityIterations);
    if (!Finite(r.centerOfMass)) bad = true;
    // A refused field never equals the applied one, so this part runs again each step; `reported`
    // limits the log to one message.
    if (bad && !b.reported)
        Log::Error("Rigidbody on " + PathOf(r.gameObject()) +
                   ": refused a bad value (mass must be > 0; drags, speeds, thresholds and velocity iterations >= 0; "
                   "finite numbers)");
    b.reported = bad;

    // One bit per axis, positions in 1, 2, 4 and rotations in 8, 16, 32: a frozen x position and y
    // rotation give 1 | 16 = 17.
    uint8_t freeze = uint8_t((r.freezePositionX ? 1 : 0) | (r.freezePositionY ? 2 : 0) | (r.freezePositionZ ? 4 : 0) |
                             (r.freezeRotationX ? 8 : 0) | (r.freezeRotationY ? 16 : 0) | (r.freezeRotationZ ? 32 : 0));
    bool kinematicChanged = force || r.isKinematic != b.isKinematic;
    // Compared with the placement in force, so kinematicHitBox has no effect on a body that is not
    // kinematic.
    bool hitBoxChanged = (r.isKinematic && r.kinematicHitBox) != b.hitBox;
    b.kinematicHitBox = r.kinematicHitBox;
    bool massChanged = kinematicChanged || mass != b.mass || r.useGravity != b.useGravity;
    // A new centre matters only while the custom centre is in use.
    bool comChanged = r.useCenterOfMass != b.useCenterOfMass ||
                      (r.useCenterOfMass && Finite(r.centerOfMass) && r.centerOfMass != b.centerOfMass);

    // Stored only now, after the change flags were taken from the old values. Freeze, sleep
    // threshold and iterations are stored further down, next to their own comparisons.
    b.mass = mass;
    b.drag = drag;
    b.angularDrag = angularDrag;
    b.maxAngularVelocity = maxAngular;
    b.useGravity = r.useGravity;
    if (Finite(r.centerOfMass)) b.centerOfMass = r.centerOfMass;
    b.useCenterOfMass = r.useCenterOfMass;

    if (kinematicChanged || hitBoxChanged) {
        bool inWorld = rb.getBroadphaseHandle() != nullptr;
        // Taken out before the kinematic state changes, as the old placement decides which world
        // to remove it from. PlaceBody puts it back by the new state.
        if (inWorld) UnplaceBody(b);
        b.isKinematic = r.isKinematic;
        int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb.setCollisionFlags(flags);
        ApplyMass(b);
        // A body that turns kinematic drops its simulated velocity and starts measuring from its
        // present pose. The other way round the velocity is kept, so the body carries on with its
        // motion.
        if (b.isKinematic && kinematicChanged) {
            rb.setLinearVelocity(btVector3(0, 0, 0));
            rb.setAngularVelocity(btVector3(0, 0, 0));
            rb.setInterpolationWorldTransform(rb.getWorldTransform());
        }
        if (inWorld) PlaceBody(b);
        rb.activate(true);
    } else if (massChanged) {
        ApplyMass(b);
        rb.activate(true);
    }
    if (force || freeze != b.freeze) {
        b.freeze = freeze;
        btVector3 lin(freeze & 1 ? 0 : 1, freeze & 2 ? 0 : 1, freeze & 4 ? 0 : 1);
        btVector3 ang(freeze & 8 ? 0 : 1, freeze & 16 ? 0 : 1, freeze & 32 ? 0 : 1);
        rb.setLinearFactor(lin);
        rb.setAngularFactor(ang);
        // The factors only scale what is applied from now on; speed already present along a frozen
        // axis has to be removed here.
        rb.setLinearVelocity(rb.getLinearVelocity() * lin);
        rb.setAngularVelocity(rb.getAngularVelocity() * ang);
        rb.activate(true);
    }
    if (force || sleep != b.sleepThreshold) {
        b.sleepThreshold = sleep;
        // Energy per kilogram E = v^2 / 2: the speed that carries it, and a spin of the same order.
        float v = std::sqrt(2 * sleep);
        // A threshold of 0.005 gives sqrt(0.01) = 0.1 m/s and 0.2 rad/s.
        rb.setSleepingThresholds(v, 2 * v);
    }
    if (force || iterations != b.solverIterations || velocityIterations != b.velocityIterations) {
        b.solverIterations = iterations;
        b.velocityIterations = velocityIterations;
        // Joints are given their fields again because the body's iteration counts have changed.
        for (detail::JointRecord* j : b.joints) ApplyJointFields(*j);
    }
    // A moved centre needs RebuildBody, which is only requested here and not run in the middle of
    // the field pass.
    if (comChanged && !force) b.shapeDirty = structureDirty = true;
}

}  // namespace bw
