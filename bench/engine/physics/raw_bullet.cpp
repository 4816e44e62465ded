/*
 * Copies the engine scene's colliders, bodies and hinges into a plain Bullet world, so that a
 * benchmark can step the same scene without the engine's physics system. AddScene runs once, after
 * the scene is built, and fills the tables the other methods work from. A frame is then Drive,
 * Step and, for tracks, Stabilize. Drive writes spin caps that CappedWorld reads inside Step,
 * which also runs the track hinge sweeps when they are switched on. Bullet holds each body's pose
 * at its centre of mass, and the body's principal frame converts between that and the object's
 * pose.
 */
#include "raw_bullet.h"

#include "platform/scene.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bw::bench {

namespace {

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
btTransform PoseOf(const Transform& t) {
    Quaternion q = t.rotation();
    return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(t.position()));
}

/// A frame whose z axis is `axis`.
btMatrix3x3 BasisAlong(const btVector3& axis) {
    btVector3 z = axis.normalized();
    btVector3 helper = std::fabs(z.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
    btVector3 y = z.cross(helper).normalized();
    btVector3 x = y.cross(z);
    // The constructor takes rows, so x, y and z end up as columns. For the axis (1, 0, 0) they are
    // (0, 1, 0), (0, 0, 1) and (1, 0, 0).
    return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

// Layers 0..15 as collision groups: a moving body's group is its layer's bit and its mask the
// layers it meets, in both halves; a static or kinematic object's group is its bit in the high
// half and its mask the low half only, so that two of them never pair.
int MovingGroup(int layer) { return 1 << layer; }
int MovingMask(int layer) {
    int m = Physics::GetLayerCollisionMask(layer) & 0xffff;
    return m | (m << 16);
}
// Layer 8 gives bit 24 here. Another fixed object's mask has no high bits and so misses it, while
// a moving body whose layer meets 8 has bit 24 in its mask.
int FixedGroup(int layer) { return 1 << (layer + 16); }
int FixedMask(int layer) { return Physics::GetLayerCollisionMask(layer) & 0xffff; }

/// The collider's material, averaged per contact as the engine's materials are.
bool MixMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                  const btCollisionObjectWrapper* w1, int, int) {
    // Replaces Bullet's own product of the two values: frictions 0.6 and 0.8 give 0.7 here, not
    // 0.48. Bullet calls this when one of the objects carries the custom material flag that
    // AddScene sets.
    const btCollisionObject* a = w0->getCollisionObject();
    const btCollisionObject* b = w1->getCollisionObject();
    cp.m_combinedFriction = (a->getFriction() + b->getFriction()) * 0.5f;
    cp.m_combinedRestitution = (a->getRestitution() + b->getRestitution()) * 0.5f;
    return true;
}

/// The leaf shape of a collider and its pose in the collider's frame.
std::unique_ptr<btCollisionShape> ShapeOf(const Collider& c, btTransform& offset) {
    Vector3 s = c.transform().lossyScale();
    s = {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    offset = btTransform(btQuaternion::getIdentity(), Bt(Vector3::Scale(c.center, s)));
    // Spheres and capsules stay round under uneven scale, so they take the largest factor: radius
    // 0.5 at scale (1, 2, 1) becomes 1.
    float widest = std::max(s.x, std::max(s.y, s.z));
    switch (c.shape()) {
        case ColliderShape::Box: {
            btVector3 half = Bt(Vector3::Scale(static_cast<const BoxCollider&>(c).size, s) * 0.5f);
            auto box = std::make_unique<btBoxShape>(half);
            // Keeps the margin to a quarter of the thinnest half extent: 0.0125 for a plate 0.1
            // thick, and 0.04 from a half extent of 0.16 up.
            box->setMargin(std::min(0.04f, 0.25f * std::min(half.x(), std::min(half.y(), half.z()))));
            return box;
        }
        case ColliderShape::Sphere:
            return std::make_unique<btSphereShape>(static_cast<const SphereCollider&>(c).radius * widest);
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            // Bullet wants the length between the cap centres, the component gives the full
            // height: 1.8 with radius 0.3 leaves 1.2. A height below two radii gives 0, a sphere.
            float r = cap.radius * widest, cylinder = std::max(0.0f, cap.height * widest - 2 * r);
            if (cap.direction == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
            if (cap.direction == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
            return std::make_unique<btCapsuleShape>(r, cylinder);
        }
        case ColliderShape::Mesh: break;
    }
    return nullptr;
}

/// Bullet's world with the spin caps applied between the solve and the integration (the one
/// place Bullet leaves for it), so that no body turns faster than its cap over a step.
class CappedWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    std::function<void()> afterIntegration;

protected:
    void integrateTransforms(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* rb = m_nonStaticRigidBodies[i];
            // The user index marks bodies whose user pointer leads to their maxSpin float.
            // Bullet's default index is -1, which leaves a body uncapped.
            const float cap = rb->getUserIndex() > 0 ? *static_cast<const float*>(rb->getUserPointer()) : 1e30f;
            const float spin = rb->getAngularVelocity().length();
            // Scales the spin and keeps its axis. The division is reached with a spin above the
            // cap, so a cap of 0 stops the body without dividing by zero.
            if (spin > cap) rb->setAngularVelocity(rb->getAngularVelocity() * (cap / spin));
        }
        btDiscreteDynamicsWorld::integrateTransforms(dt);
        if (afterIntegration) afterIntegration();
    }
};

// Skew(r) * v equals r cross v, which lets ProjectTracks write lever arms as matrices.
btMatrix3x3 Skew(const btVector3& r) { return btMatrix3x3(0, -r.z(), r.y(), r.z(), 0, -r.x(), -r.y(), r.x(), 0); }

/// Turns a body by the small rotation vector `w` about its centre.
void Turn(btTransform& t, const btVector3& w) {
    btQuaternion q = t.getRotation();
    // First-order step, close for small angles: 0.1 rad turns the body by 0.0999. The
    // normalisation removes the length it adds.
    q += (btQuaternion(w.x(), w.y(), w.z(), 0) * q) * 0.5f;
    t.setRotation(q.normalized());
}

}  // namespace

// Held by pointer in bodies_, so its address stays put for byComponent_, the springs, the pieces
// and Bullet's user pointer to maxSpin.
struct RawWorld::Body {
    btRigidBody* rb = nullptr;
    std::unique_ptr<btRigidBody> owned;
    btTransform principal = btTransform::getIdentity();  // centre-of-mass frame in the object frame
    float maxSpin = 7;
    const Rigidbody* comp = nullptr;
    btTransform ObjectPose() const { return rb->getWorldTransform() * principal.inverse(); }
};

struct RawWorld::Spring {
    btHingeConstraint* hinge;
    Body* own;
    Body* other;
    btVector3 axis;       // in own's object frame
    btVector3 pivot;      // in own's object frame
    float k, c, target;   // N m/rad, N m s/rad, rad
};

struct RawWorld::Piece {
    Body* piece;
    Body* hull;
    float lateral;
};

struct RawWorld::TrackHinge {
    btHingeConstraint* hinge;
    int passes;         // its pieces' solver iterations
    btMatrix3x3 k = btMatrix3x3::getIdentity(), kr = btMatrix3x3::getIdentity();  // inverse responses, once a step
    bool known = false;
};

RawWorld::RawWorld() {
    auto world = std::make_unique<CappedWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
    world->afterIntegration = [this] {
        if (projectTracks_) ProjectTracks();
    };
    world_ = std::move(world);
    world_->setGravity(Bt(Physics::gravity()));
    world_->setForceUpdateAllAabbs(false);
    world_->getSolverInfo().m_numIterations = Physics::defaultSolverIterations();
    world_->getSolverInfo().m_splitImpulse = true;
    // A global of Bullet's that the destructor clears, so two RawWorlds must not be alive at once.
    gContactAddedCallback = &MixMaterials;
}

RawWorld::~RawWorld() {
    // Constraints refer to the bodies and go first. The world owns none of these objects, so they
    // are taken out before their owners free them.
    for (auto& h : hinges_) world_->removeConstraint(h.get());
    for (auto& b : bodies_) world_->removeRigidBody(b->rb);
    for (auto& s : statics_) world_->removeCollisionObject(s.get());
    gContactAddedCallback = nullptr;
}

btRigidBody* RawWorld::BodyOf(const Rigidbody* r) const {
    auto it = byComponent_.find(r);
    return it == byComponent_.end() ? nullptr : it->second->rb;
}

// The order matters: hinges and stabilisers look up bodies, and track hinges need both hinges and
// pieces. Poses, masses and materials are read once, so later changes to the components do not
// reach Bullet.
void RawWorld::AddScene() {
    const int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    for (Collider* c : GameObject::FindObjectsOfType<Collider>()) {
        if (c->GetComponentInParent<Rigidbody>()) continue;
        const int layer = c->gameObject().layer();
        btTransform offset;
        std::unique_ptr<btCollisionShape> shape = ShapeOf(*c, offset);
        if (c->shape() == ColliderShape::Mesh) {
            const MeshData& m = *static_cast<MeshCollider*>(c)->mesh();
            // Bullet reads the mesh through pointers without copying it, so the vertex and index
            // arrays have to keep their storage for the life of the shape.
            auto& v = vertices_.emplace_back();
            for (const Vector3& p : m.positions) v.insert(v.end(), {p.x, p.y, p.z});
            auto& i = indices_.emplace_back(m.indices.begin(), m.indices.end());
            meshes_.push_back(std::make_unique<btTriangleIndexVertexArray>(
                int(i.size() / 3), i.data(), int(3 * sizeof(int)), int(m.positions.size()), v.data(),
                int(3 * sizeof(btScalar))));
            shape = std::make_unique<btBvhTriangleMeshShape>(meshes_.back().get(), true, true);
        }
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape.get());
        o->setWorldTransform(PoseOf(c->transform()) * offset);
        o->setFriction(c->material.dynamicFriction);
        o->setRestitution(c->material.bounciness);
        o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | flags);
        world_->addCollisionObject(o.get(), FixedGroup(layer), FixedMask(layer));
        shapes_.push_back(std::move(shape));
        statics_.push_back(std::move(o));
    }
    for (Rigidbody* r : GameObject::FindObjectsOfType<Rigidbody>()) {
        // The rigs and bench scenes give every body one collider on its own object.
        const Collider* c = r->GetComponent<Collider>();
        if (!c) continue;
        auto b = std::make_unique<struct Body>();
        b->comp = r;
        btTransform offset;
        std::unique_ptr<btCollisionShape> shape = ShapeOf(*c, offset);
        b->principal = offset;
        btVector3 inertia(0, 0, 0);
        const float mass = r->isKinematic ? 0 : r->mass;
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        b->owned = std::make_unique<btRigidBody>(info);
        b->rb = b->owned.get();
        b->rb->setWorldTransform(PoseOf(r->transform()) * b->principal);
        // Bullet works out a kinematic body's velocity from the change since this pose, so a stale
        // one would show as a jump in the first step.
        b->rb->setInterpolationWorldTransform(b->rb->getWorldTransform());
        b->rb->setFriction(c->material.dynamicFriction);
        b->rb->setRestitution(c->material.bounciness);
        b->rb->setDamping(r->drag, r->angularDrag);
        // The threshold is energy per unit of mass, v * v / 2: 0.005 gives 0.1 m/s, and 0.2 rad/s
        // for the spin.
        const float v = std::sqrt(2 * r->sleepThreshold);
        b->rb->setSleepingThresholds(v, 2 * v);
        b->maxSpin = r->maxAngularVelocity;
        b->rb->setUserPointer(&b->maxSpin);
        b->rb->setUserIndex(1);
        const int layer = r->gameObject().layer();
        if (r->isKinematic) {
            b->rb->setCollisionFlags(b->rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT | flags);
            world_->addRigidBody(b->rb, FixedGroup(layer), FixedMask(layer));
        } else {
            b->rb->setCollisionFlags(b->rb->getCollisionFlags() | flags);
            world_->addRigidBody(b->rb, MovingGroup(layer), MovingMask(layer));
            if (!r->useGravity) {
                // addRigidBody has just given the body the world's gravity, so the zero has to
                // come after it; the flag keeps the world from setting it again.
                b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
                b->rb->setGravity(btVector3(0, 0, 0));
            }
        }
        shapes_.push_back(std::move(shape));
        byComponent_[r] = b.get();
        bodies_.push_back(std::move(b));
    }
    for (HingeJoint* h : GameObject::FindObjectsOfType<HingeJoint>()) {
        auto own = byComponent_.find(h->GetComponent<Rigidbody>());
        if (own == byComponent_.end()) continue;
        struct Body* other = nullptr;
        // A connected body that was skipped above for want of a collider makes at throw.
        if (Rigidbody* to = h->connectedBody.get()) other = byComponent_.at(to);
        const btTransform ownPose = PoseOf(h->transform());
        const btTransform otherPose = other ? PoseOf(other->comp->transform()) : btTransform::getIdentity();
        const btTransform frameOwn(BasisAlong(Bt(h->axis)), Bt(Vector3::Scale(h->anchor, h->transform().lossyScale())));
        // The same frame seen from the other body, or from the world. Both halves coincide now, so
        // the hinge angle counts from the pose the scene has here.
        const btTransform frameOther = otherPose.inverse() * ownPose * frameOwn;
        btRigidBody& rbA = other ? *other->rb : btTypedConstraint::getFixedBody();
        const btTransform frameA = other ? other->principal.inverse() * frameOther : frameOther;
        const btTransform frameB = own->second->principal.inverse() * frameOwn;
        // The other body is A and the component's own is B. Limits swap and change sign: -10 to 30
        // degrees becomes -30 to 10. A lower limit above the upper one leaves the hinge free.
        auto hinge = std::make_unique<btHingeConstraint>(rbA, *own->second->rb, frameA, frameB, false);
        // Bullet's hinge angle runs opposite to the component's.
        if (h->useLimits) hinge->setLimit(-h->limits.max * Mathf::Deg2Rad, -h->limits.min * Mathf::Deg2Rad, 0.9f, 0.3f, 1.0f);
        else hinge->setLimit(1, -1);
        // Velocity iterations as the component says (its solverIterations where it leaves them at 0).
        auto velocity = [](const Rigidbody* r) {
            return r ? (r->solverVelocityIterations > 0 ? r->solverVelocityIterations : r->solverIterations) : 0;
        };
        hinge->setOverrideNumSolverIterations(std::max(velocity(h->GetComponent<Rigidbody>()), velocity(other ? other->comp : nullptr)));
        world_->addConstraint(hinge.get(), !h->enableCollision);
        if (h->useSpring)
            springs_.push_back({hinge.get(), own->second, other, Bt(h->axis).normalized(), frameOwn.getOrigin(),
                                h->spring.spring, h->spring.damper, h->spring.targetPosition * Mathf::Deg2Rad});
        hinges_.push_back(std::move(hinge));
    }
    for (test::RigStabilizer* s : GameObject::FindObjectsOfType<test::RigStabilizer>()) {
        auto piece = byComponent_.find(s->GetComponent<Rigidbody>());
        Transform* parent = s->transform().parent();
        auto hull = parent ? byComponent_.find(parent->gameObject().GetComponent<Rigidbody>()) : byComponent_.end();
        if (piece != byComponent_.end() && hull != byComponent_.end())
            pieces_.push_back({piece->second, hull->second, s->transform().localPosition().x});
    }
    // The hinges between two track pieces, in the order they were made (round each belt).
    auto piece = [&](const btRigidBody* rb) -> const Rigidbody* {
        for (const Piece& p : pieces_)
            if (p.piece->rb == rb) return p.piece->comp;
        return nullptr;
    };
    for (auto& h : hinges_) {
        const Rigidbody* a = piece(&h->getRigidBodyA());
        const Rigidbody* b = piece(&h->getRigidBodyB());
        if (a && b)
            trackHinges_.push_back({h.get(), std::max(a->solverIterations, b->solverIterations), btMatrix3x3::getIdentity(),
                                    btMatrix3x3::getIdentity(), false});
    }
}

void RawWorld::ProjectTracks() {
    // Sweeps over the track hinges, forward and back in turn: each moves its two pieces (by
    // their inverse masses and inertias) so that its pivots meet and its axes line up, until
    // every pivot is within 0.3 mm or the hinges' solver iterations are spent.
    trackPasses_ = 0;
    if (trackHinges_.empty()) return;
    int passes = 0;
    for (const TrackHinge& t : trackHinges_) passes = std::max(passes, t.passes);
    // k and kr are rebuilt at a hinge's first correction in a step and reused in later passes,
    // which saves two matrix inversions a visit.
    for (TrackHinge& t : trackHinges_) t.known = false;
    const float beta = 0.9f, settled = 1e-4f, converged = 3e-4f;
    const int n = int(trackHinges_.size());
    for (int pass = 0; pass < passes; ++pass) {
        ++trackPasses_;
        float worst = 0;
        for (int i = 0; i < n; ++i) {
            // Odd passes run backwards, so that corrections travel both ways along the chain.
            TrackHinge& t = trackHinges_[size_t(pass % 2 ? n - 1 - i : i)];
            btRigidBody& a = t.hinge->getRigidBodyA();
            btRigidBody& b = t.hinge->getRigidBodyB();
            // These are references into the bodies: writing to them moves the bodies at once, and
            // the next hinge sees the result.
            btTransform& ta = a.getWorldTransform();
            btTransform& tb = b.getWorldTransform();
            const btVector3 pa = ta * t.hinge->getAFrame().getOrigin();
            const btVector3 pb = tb * t.hinge->getBFrame().getOrigin();
            const btVector3 axisA = ta.getBasis() * t.hinge->getAFrame().getBasis().getColumn(2);
            const btVector3 axisB = tb.getBasis() * t.hinge->getBFrame().getBasis().getColumn(2);
            // e leads from A's pivot to B's. err is the rotation that would bring B's axis onto
            // A's, with the sine of the angle as its length.
            const btVector3 e = pb - pa, err = axisB.cross(axisA);
            worst = std::max(worst, e.length());
            if (e.length() < settled && err.length() < settled) continue;
            const btVector3 ra = pa - ta.getOrigin(), rb = pb - tb.getOrigin();
            const btMatrix3x3& ia = a.getInvInertiaTensorWorld();
            const btMatrix3x3& ib = b.getInvInertiaTensorWorld();
            if (!t.known) {
                t.known = true;
                // k turns a push at the pivot into the movement it causes between the two pieces;
                // its inverse gives the push for a wanted movement. At least one piece must be
                // movable.
                btMatrix3x3 k = Skew(ra) * ia * Skew(ra).transpose() + Skew(rb) * ib * Skew(rb).transpose();
                for (int r = 0; r < 3; ++r) k[r][r] += a.getInvMass() + b.getInvMass();
                t.k = k.inverse();
                t.kr = (ia + ib).inverse();
            }
            // B takes the push and A the opposite one, so the lighter piece moves more. With equal
            // masses and no turning, a 10 mm gap moves each by 4.5 mm and leaves 1 mm.
            const btVector3 p = t.k * (-e * beta), l = t.kr * (err * beta);
            tb.setOrigin(tb.getOrigin() + p * b.getInvMass());
            Turn(tb, ib * (rb.cross(p) + l));
            ta.setOrigin(ta.getOrigin() - p * a.getInvMass());
            Turn(ta, ia * (ra.cross(-p) - l));
        }
        if (worst < converged) break;
    }
}

void RawWorld::Drive(const test::RigDriver& d) {
    auto drive = [&](const std::vector<test::RigDriver::Wheel>& wheels, float input) {
        for (const test::RigDriver::Wheel& w : wheels) {
            auto it = byComponent_.find(w.body.get());
            if (it == byComponent_.end()) continue;
            // A 10 m/s top speed on a 0.5 m wheel at half input caps the spin at 10 rad/s. Input 0
            // sets the cap to 0, which stops the wheel's spin like a brake.
            it->second->maxSpin = std::fabs(d.maxSpeed / w.radius * input);
            btRigidBody& rb = *it->second->rb;
            // The torque is full at any input, which sets the direction and, through the cap, the
            // speed. Bullet clears torques after a step, so Drive has to precede each Step.
            rb.applyTorque(rb.getWorldTransform().getBasis() * btVector3(input >= 0 ? d.torque : -d.torque, 0, 0));
            rb.activate(true);
        }
    };
    drive(d.leftWheels, d.leftInput);
    drive(d.rightWheels, d.rightInput);
}

void RawWorld::Step(float dt) {
    for (const Spring& s : springs_) {
        btRigidBody& b = *s.own->rb;
        const btTransform pose = s.own->ObjectPose();
        const btVector3 n = pose.getBasis() * s.axis;
        const btVector3 pivot = pose * s.pivot;
        btVector3 w = b.getAngularVelocity();
        if (s.other) w -= s.other->rb->getAngularVelocity();
        const float spin = w.dot(n);
        // Inertia about the hinge line, to keep the explicit spring within what one step can follow.
        const btVector3 local = b.getWorldTransform().getBasis().transpose() * n;
        const btVector3 inv = b.getInvInertiaDiagLocal();
        btVector3 r = b.getWorldTransform().getOrigin() - pivot;
        // Drops the part along the hinge line, leaving the distance that counts for the parallel
        // axis term: 10 kg at 0.5 m adds 2.5 kg m2.
        r -= n * r.dot(n);
        float inertia = r.length2() / b.getInvMass();
        for (int i = 0; i < 3; ++i) inertia += local[i] * local[i] / inv[i];
        const float error = -s.hinge->getHingeAngle() - s.target;
        // With inertia 2 and a 0.02 s step the stiffness is held to 5000 N m/rad, since a stiffer
        // spring would overshoot within the step. However large c is, the damping torque stays
        // below inertia * spin / dt, the one that would stop the spin in a step.
        const float torque = -std::min(s.k, inertia / (dt * dt)) * error - s.c * spin / (1 + dt * s.c / inertia);
        b.applyTorque(n * torque);
        b.activate(true);
        if (s.other) s.other->rb->applyTorque(-n * torque);
    }
    // Zero substeps makes Bullet take one step of exactly dt, with no remainder carried over.
    world_->stepSimulation(dt, 0, dt);
}

// Call after Step. A piece keeps its height, its place along the hull and its pitch; sideways
// drift, roll and yaw relative to the hull are removed, and velocities are left as they are.
void RawWorld::Stabilize() {
    for (const Piece& p : pieces_) {
        const btTransform hull = p.hull->ObjectPose();
        const btTransform local = hull.inverse() * p.piece->ObjectPose();
        const btVector3 f = local.getBasis().getColumn(2);
        // A piece pointing along the hull's x axis has no pitch to read and keeps its pose.
        if (f.y() * f.y() + f.z() * f.z() < 1e-8f) continue;
        const float pitch = std::atan2(-f.y(), f.z());
        btTransform fixed(btQuaternion(btVector3(1, 0, 0), pitch),
                          btVector3(p.lateral, local.getOrigin().y(), local.getOrigin().z()));
        btTransform com = hull * fixed * p.piece->principal;
        p.piece->rb->setWorldTransform(com);
        p.piece->rb->setInterpolationWorldTransform(com);
        p.piece->rb->activate(true);
    }
}

float RawWorld::MaxHingeGap() const {
    float worst = 0;
    for (const auto& h : hinges_) {
        const btRigidBody& a = h->getRigidBodyA();
        const btRigidBody& b = h->getRigidBodyB();
        // Hinges to fixed or kinematic bodies are left out; the rest count, in metres, whether
        // they belong to a track or not.
        if (a.getInvMass() == 0 || b.getInvMass() == 0) continue;
        btVector3 pa = a.getWorldTransform() * h->getAFrame().getOrigin();
        btVector3 pb = b.getWorldTransform() * h->getBFrame().getOrigin();
        worst = std::max(worst, float((pa - pb).length()));
    }
    return worst;
}

// Bullet keeps contact points of pairs that are merely close, so a pair counts once it has a point
// within 1 cm.
int RawWorld::touchingPairs() {
    int n = 0;
    for (int i = 0; i < dispatcher_.getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() <= 0.01f) {
                ++n;
                break;
            }
    }
    return n;
}

bool RawWorld::Raycast(const Vector3& from, const Vector3& direction, float maxDistance, int layerMask,
                       btVector3& hit) {
    const btVector3 a = Bt(from), b = a + Bt(direction).normalized() * maxDistance;
    btCollisionWorld::ClosestRayResultCallback cb(a, b);
    cb.m_collisionFilterGroup = -1;
    // The layer mask covers both halves, moving and fixed: ~(1 << 8) clears bits 8 and 24.
    cb.m_collisionFilterMask = (layerMask & 0xffff) | ((layerMask & 0xffff) << 16);
    world_->rayTest(a, b, cb);
    // On a miss hit keeps its old value.
    if (cb.hasHit()) hit = cb.m_hitPointWorld;
    return cb.hasHit();
}

}  // namespace bw::bench
