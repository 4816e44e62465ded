// The physics system: world set-up, the per-step sync with the scene, the step itself and
// the write-back of poses.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace bw {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::JointRecord;
using detail::ObjectKind;

namespace {

PhysicsSystem* g_system = nullptr;

/// Zero while every coordinate is finite; NaN once one is infinite or NaN (x * 0 is NaN then).
float NonFinite(const btVector3& v) { return v.x() * 0.0f + v.y() * 0.0f + v.z() * 0.0f; }

int DepthOf(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

bool SamePose(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < 1e-7f;
}

/// Within the rounding a still body's pose picks up in a step (its rotation goes through a
/// quaternion and back).
bool Unmoved(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() >= 1e-12f) return false;
    for (int r = 0; r < 3; ++r)
        if ((a.getBasis()[r] - b.getBasis()[r]).length2() >= 1e-11f) return false;
    return true;
}

// ---- Bullet hooks ----------------------------------------------------------------------

const BodyRecord* BodyOf(const btCollisionObject* o) {
    return o->getUserIndex() == int(ObjectKind::Body) ? static_cast<const BodyRecord*>(o->getUserPointer()) : nullptr;
}
const ColliderRecord* OwnRecordOf(const btCollisionObject* o) {
    int k = o->getUserIndex();
    return k == int(ObjectKind::Static) || k == int(ObjectKind::Trigger)
               ? static_cast<const ColliderRecord*>(o->getUserPointer())
               : nullptr;
}

/// The collider whose shape a contact or query reached: the nearest shape up the wrapper
/// chain that belongs to a collider (triangles of a mesh carry none themselves).
ColliderRecord* LeafCollider(const btCollisionObjectWrapper* w) {
    const btCollisionObjectWrapper* top = w;
    for (; w; w = w->m_parent) {
        top = w;
        if (void* p = w->getCollisionShape()->getUserPointer()) return static_cast<ColliderRecord*>(p);
    }
    if (!top) return nullptr;
    const btCollisionObject* o = top->getCollisionObject();
    if (const ColliderRecord* c = OwnRecordOf(o)) return const_cast<ColliderRecord*>(c);
    if (const BodyRecord* b = BodyOf(o)) return b->solids.size() == 1 ? b->solids[0] : nullptr;
    return nullptr;
}

/// Tags both sides of a new contact point with their collider ids and mixes their materials.
bool OnContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                    const btCollisionObjectWrapper* w1, int, int) {
    ColliderRecord* c0 = LeafCollider(w0);
    ColliderRecord* c1 = LeafCollider(w1);
    cp.m_index0 = c0 ? int(c0->id) : 0;
    cp.m_index1 = c1 ? int(c1->id) : 0;
    if (c0 && c1 && c0->comp && c1->comp) {
        const PhysicMaterial& m0 = c0->comp->material;
        const PhysicMaterial& m1 = c1->comp->material;
        cp.m_combinedFriction = std::max(0.0f, (m0.dynamicFriction + m1.dynamicFriction) * 0.5f);
        cp.m_combinedRestitution = Mathf::Clamp01((m0.bounciness + m1.bounciness) * 0.5f);
    }
    return true;
}

/// The collision matrix between the children of compounds.
bool ChildPairAllowed(const btCollisionShape* a, const btCollisionShape* b) {
    auto* ca = static_cast<const ColliderRecord*>(a->getUserPointer());
    auto* cb = static_cast<const ColliderRecord*>(b->getUserPointer());
    if (!ca || !cb) return true;
    return detail::Settings().Collide(ca->layer, cb->layer);
}

struct Side {
    const BodyRecord* body = nullptr;   // its body (also for attached triggers)
    bool trigger = false, dynamic = false;
    bool inert = false;                 // a hit box's trigger: touches nothing
    uint32_t layers = 0, collides = 0;
};

Side SideOf(const btCollisionObject* o) {
    Side s;
    if (const BodyRecord* b = BodyOf(o)) {
        s.body = b;
        s.dynamic = !b->isKinematic;
        s.layers = b->layerBits;
        s.collides = b->collideMask;
    } else if (const ColliderRecord* c = OwnRecordOf(o)) {
        s.body = c->body;
        s.trigger = c->trigger();
        s.inert = c->body && c->body->hitBox;
        s.layers = 1u << c->layer;
        s.collides = detail::Settings().collides[c->layer];
    }
    return s;
}

/// Which objects may form pairs at all: something must move, triggers need a body on one
/// side, a body never meets its own triggers, and the collision matrix must allow it.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        Side a = SideOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        Side b = SideOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (a.inert || b.inert) return false;
        if (a.trigger || b.trigger) {
            if (!a.body && !b.body) return false;
            if (a.body && a.body == b.body) return false;
        } else if (!a.dynamic && !b.dynamic) {
            return false;
        }
        return (a.collides & b.layers) && (b.collides & a.layers);
    }
};

/// Spheres on boxes (wheels on the ground and on track links, a body's sphere against a wall)
/// meet Bullet's sphere-box test instead of the general convex one (GJK) it picks by default:
/// both meet the box with its edges rounded by its margin, and this one is several times
/// cheaper, most of all for the many pairs whose boxes overlap but do not touch (a road wheel
/// among the links around it).
struct SphereOnBox : btCollisionAlgorithmCreateFunc {
    bool boxFirst;
    explicit SphereOnBox(bool b) : boxFirst(b) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(btSphereBoxCollisionAlgorithm));
        return new (mem) btSphereBoxCollisionAlgorithm(nullptr, ci, w0, w1, boxFirst);
    }
};

/// The hit-box world forms no pairs: it is searched, never stepped.
struct NoPairs : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override { return false; }
};

}  // namespace

namespace detail {
PhysicsSettings& Settings() {
    static PhysicsSettings s;
    return s;
}
void ResetSettings() { Settings() = PhysicsSettings(); }
}  // namespace detail

PhysicsSystem::Impl* PhysicsImpl() { return g_system ? &g_system->impl() : nullptr; }

// ---------------------------------------------------------------------------------------
// The world with our damping and our boxes for bodies in motion
// ---------------------------------------------------------------------------------------

/// Bullet gives a moving body's box a margin of a few centimetres and finds the pairs of a box
/// that leaves it at once, against both trees: a track link at 10 m/s leaves it every step. A
/// body in motion whose box is left gets one that reaches this many steps further along its
/// motion (at most its own size ahead), and meets the trees again only when it leaves that.
constexpr btScalar kBoxStepsAhead = 3;

void BwDynamicsWorld::updateAabbs() {
    if (m_forceUpdateAllAabbs) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!o->isActive()) continue;
        if (o->isStaticOrKinematicObject() || o->getInternalType() != btCollisionObject::CO_RIGID_BODY ||
            !getDispatchInfo().m_useContinuous) {
            updateSingleAabb(o);
            continue;
        }
        // As Bullet boxes a body in motion: its pose now and the one its velocity predicts for
        // the end of the step, grown by the contact threshold.
        const btTransform& now = o->getWorldTransform();
        const btTransform& next = o->getInterpolationWorldTransform();
        btVector3 lo, hi, lo2, hi2;
        o->getCollisionShape()->getAabb(now, lo, hi);
        const btVector3 size = hi - lo;
        o->getCollisionShape()->getAabb(next, lo2, hi2);
        lo.setMin(lo2);
        hi.setMax(hi2);
        lo -= threshold;
        hi += threshold;
        auto* proxy = static_cast<btDbvtProxy*>(o->getBroadphaseHandle());
        if (!proxy || (hi - lo).length2() >= btScalar(1e12)) {
            updateSingleAabb(o);  // Bullet reports and parks a body whose box overflows
            continue;
        }
        if (!proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) {
            btVector3 ahead = (next.getOrigin() - now.getOrigin()) * kBoxStepsAhead;
            const btScalar reach = size[size.maxAxis()];
            if (ahead.length2() > reach * reach) ahead *= reach / ahead.length();
            lo.setMin(lo + ahead);
            hi.setMax(hi + ahead);
        }
        m_broadphasePairCache->setAabb(proxy, lo, hi, m_dispatcher1);
    }
}

void BwDynamicsWorld::integrateTransforms(btScalar dt) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* rb = m_nonStaticRigidBodies[i];
        if (!rb->isActive() || rb->isStaticOrKinematicObject() || rb->getUserIndex() != int(ObjectKind::Body)) continue;
        const auto* b = static_cast<const BodyRecord*>(rb->getUserPointer());
        btVector3 v = rb->getLinearVelocity(), w = rb->getAngularVelocity();
        if (b->drag > 0) v /= 1 + b->drag * dt;
        if (std::isinf(b->angularDrag)) w.setZero();
        else if (b->angularDrag > 0) w /= 1 + b->angularDrag * dt;
        float spin = w.length();
        if (spin > b->maxAngularVelocity) w *= spin > 0 ? b->maxAngularVelocity / spin : 0;
        rb->setLinearVelocity(v * rb->getLinearFactor());
        rb->setAngularVelocity(w * rb->getAngularFactor());
    }
    btDiscreteDynamicsWorld::integrateTransforms(dt);
    if (owner) owner->ProjectJoints();
}

// ---------------------------------------------------------------------------------------
// Impl
// ---------------------------------------------------------------------------------------

PhysicsSystem::Impl::Impl() {
    filter = std::make_unique<PairFilter>();
    sphereOnBox = std::make_unique<SphereOnBox>(false);
    boxUnderSphere = std::make_unique<SphereOnBox>(true);
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, sphereOnBox.get());
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, boxUnderSphere.get());
    boxOnStaticBox =
        detail::MakeBoxOnStaticBox(config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE));
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, boxOnStaticBox.get());
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    world = std::make_unique<BwDynamicsWorld>(&dispatcher, &broadphase, &solver, &config);
    world->owner = this;
    world->setForceUpdateAllAabbs(false);
    world->setGravity(btVector3(0, 0, 0));  // each body carries its own
    noPairs = std::make_unique<NoPairs>();
    hitBoxBroadphase.getOverlappingPairCache()->setOverlapFilterCallback(noPairs.get());
    hitBoxBroadphase.m_deferedcollide = true;  // a moved box only refits the tree
    // Boxes stretched along their motion: an animated bone refits the tree less often (queries
    // only ever test a few more boxes).
    hitBoxBroadphase.setVelocityPrediction(1);
    hitBoxes = std::make_unique<btCollisionWorld>(&dispatcher, &hitBoxBroadphase, &config);
    btContactSolverInfo& info = world->getSolverInfo();
    info.m_numIterations = detail::Settings().defaultSolverIterations;
    info.m_splitImpulse = true;
    byId.push_back(nullptr);  // id 0: no collider
    idGeneration.push_back(0);
    gContactAddedCallback = &OnContactAdded;
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

PhysicsSystem::Impl::~Impl() {
    for (auto& j : joints)
        if (j->c) world->removeConstraint(j->c.get());
    for (auto& c : colliders)
        if (c->object) world->removeCollisionObject(c->object.get());
    for (auto& b : bodies) UnplaceBody(*b);
    gContactAddedCallback = nullptr;
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
}

BodyRecord* PhysicsSystem::Impl::FindOwner(const Collider& c) const {
    for (const Transform* t = &c.transform(); t; t = t->parent())
        for (const Component* comp : t->gameObject().components())
            if (auto* r = dynamic_cast<const Rigidbody*>(comp); r && r->record() && !r->isDestroying()) return r->record();
    return nullptr;
}

BodyRecord* PhysicsSystem::Impl::OwnerOfMoved(ColliderRecord& c) {
    // The search walks every component up the tree, and the colliders of bodies in motion move
    // every step. A body added in between marks the colliders below it, a removed one its own.
    if (c.body && c.ownerPathLength >= 0 && !c.body->comp->isDestroying()) {
        const Transform* t = c.transform;
        int i = 0;
        while (i < c.ownerPathLength && t->parent() == c.ownerPath[size_t(i)]) t = c.ownerPath[size_t(i++)];
        if (i == c.ownerPathLength && t == c.body->transform) return c.body;
    }
    BodyRecord* owner = FindOwner(*c.comp);
    c.ownerPathLength = -1;
    if (owner) {
        const Transform* t = c.transform;
        int n = 0;
        while (t != owner->transform && t && n < int(c.ownerPath.size())) c.ownerPath[size_t(n++)] = t = t->parent();
        if (t == owner->transform) c.ownerPathLength = n;
    }
    return owner;
}

void PhysicsSystem::Impl::Flush() {
    if (refilterAll) {
        refilterAll = false;
        for (auto& b : bodies) {
            b->shapeDirty = true;  // recomputes layer masks and refreshes pairs
            b->rb->activate(true);
        }
        for (auto& c : colliders)
            if (c->object) Readd(*c->object);
        structureDirty = true;
    }
    if (!structureDirty) return;
    MarkPendingSubtrees();
    structureDirty = false;
    std::vector<std::unique_ptr<btCollisionShape>> graveyard;  // old shapes outlive the rebuilds below
    std::vector<std::unique_ptr<detail::MeshStorage>> oldMeshes;
    for (auto& cp : colliders) {
        ColliderRecord& c = *cp;
        if (!c.ownerDirty && !c.shapeDirty) continue;
        BodyRecord* owner = FindOwner(*c.comp);
        bool attached = c.body || c.object;
        bool moves = owner != c.body || !attached;
        if (c.shapeDirty || (moves && c.built.kind == ColliderShape::Mesh && !c.built.convex)) {
            // Detach first: a body's compound must never point at a shape that is replaced.
            DetachCollider(c);
            graveyard.push_back(std::move(c.shape));
            oldMeshes.push_back(std::move(c.mesh));
            c.body = owner;  // hull or triangles depend on the owner
            BuildShape(c);
            c.body = nullptr;
            AttachCollider(c, owner);
        } else if (moves) {
            DetachCollider(c);
            AttachCollider(c, owner);
        }
        c.ownerDirty = false;
    }
    for (auto& b : bodies)
        if (b->shapeDirty) RebuildBody(*b);
    for (auto& j : joints)
        if (!j->c && !j->broken && j->comp) BuildJoint(*j);
}

void PhysicsSystem::Impl::EnsureReady() {
    if (structureDirty || refilterAll) Flush();
}

void PhysicsSystem::Impl::SyncFields() {
    for (auto& b : bodies) ApplyBodyFields(*b, false);
    for (auto& cp : colliders) {
        ColliderRecord& c = *cp;
        if (ShapeChanged(c)) {
            if (c.comp->isTrigger != c.built.trigger) c.ownerDirty = true;
            c.shapeDirty = true;
            structureDirty = true;
        }
        int layer = c.comp->gameObject().layer();
        if (layer != c.layer) {
            c.layer = layer;
            if (c.body && !c.trigger()) c.body->shapeDirty = true;  // new layer masks, fresh pairs
            else if (c.object) Readd(*c.object);
            structureDirty = true;
        }
    }
    for (auto& j : joints)
        if (j->comp) ApplyJointFields(*j);
}

void PhysicsSystem::Impl::SyncTransforms(bool stepFollows) {
    // Read every flag first: a body and a collider on the same object share one transform.
    std::vector<ColliderRecord*>& movedColliders = movedCollidersScratch;
    std::vector<BodyRecord*>& movedBodies = movedBodiesScratch;
    std::vector<BodyRecord*>& reboxed = reboxedScratch;  // bodies whose box must be recomputed
    movedColliders.clear();
    movedBodies.clear();
    reboxed.clear();
    const int stamp = ++reboxStamp;
    auto rebox = [&](BodyRecord& b) {
        if (b.reboxStamp == stamp) return;
        b.reboxStamp = stamp;
        reboxed.push_back(&b);
    };
    for (auto& c : colliders)
        if (c->transform->hasChanged) movedColliders.push_back(c.get());
    for (auto& b : bodies)
        if (b->transform->hasChanged) movedBodies.push_back(b.get());

    for (BodyRecord* b : movedBodies) {
        Transform& t = *b->transform;
        int depth = DepthOf(t);
        if (depth != b->depth) {
            b->depth = depth;
            depthDirty = true;
        }
        if (b->hasTarget) continue;  // MovePosition/MoveRotation wins over the transform this step
        btTransform pose = PoseOf(t);
        if (!Finite(pose)) {
            if (!b->reportedMotion) Log::Error("Rigidbody on " + PathOf(b->comp->gameObject()) + ": moved to a non-finite pose; ignored");
            b->reportedMotion = true;
            continue;
        }
        btTransform com = b->BodyPose(pose);
        if (SamePose(com, b->rb->getWorldTransform())) continue;
        b->rb->setWorldTransform(com);
        b->lastGood = com;
        if (!b->isKinematic) b->rb->setInterpolationWorldTransform(com);
        b->rb->activate(true);
        rebox(*b);
        UpdateAttachedTriggers(*b);
    }
    for (ColliderRecord* c : movedColliders) {
        Transform& t = *c->transform;
        Vector3 scale = t.lossyScale();
        scale = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
        if (scale != c->built.scale) {
            c->shapeDirty = true;
            structureDirty = true;
        }
        BodyRecord* owner = OwnerOfMoved(*c);
        if (owner != c->body) {
            c->ownerDirty = true;
            structureDirty = true;
            continue;
        }
        if (!c->valid) continue;
        if (!owner) {
            PlaceStatic(*c);
            continue;
        }
        if (owner->transform == &t) continue;  // moves with its body
        btTransform local = PoseOf(*owner->transform).inverse() * PoseOf(t);
        if (SamePose(local, c->local)) continue;
        c->local = local;
        if (c->trigger()) {
            UpdateAttachedTriggers(*owner);
        } else if (owner->compound) {
            // A child collider turned or moved on its body (a turret): move that child only; the
            // compound's own box is recomputed once below, however many children moved.
            for (int i = 0; i < owner->compound->getNumChildShapes(); ++i)
                if (owner->compound->getChildShape(i) == c->shape.get())
                    owner->compound->updateChildTransform(i, owner->principal.inverse() * local * c->shapeOffset,
                                                          false);
            owner->compoundMoved = true;
            rebox(*owner);
        } else {
            owner->shapeDirty = true;
            structureDirty = true;
        }
    }
    for (BodyRecord* b : reboxed) {
        if (b->compoundMoved && b->compound) b->compound->recalculateLocalAabb();
        b->compoundMoved = false;
        // The step recomputes the boxes of awake bodies itself before it looks for pairs.
        if (!stepFollows || !b->rb->isActive() || b->hitBox) UpdateBox(*b);
    }
    for (ColliderRecord* c : movedColliders) c->transform->ClearChanged();
    for (BodyRecord* b : movedBodies) b->transform->ClearChanged();
}

bool PhysicsSystem::Impl::Sanitize(BodyRecord& b) {
    btRigidBody& rb = *b.rb;
    // Beyond these the body is broken: Bullet would drop it from the world (overflowing AABBs).
    const float maxSpeed = 1e5f;
    const btTransform& pose = rb.getWorldTransform();
    const float nonFinite = (NonFinite(pose.getOrigin()) + NonFinite(pose.getBasis()[0])) +
                            (NonFinite(pose.getBasis()[1]) + NonFinite(pose.getBasis()[2])) +
                            ((NonFinite(rb.getLinearVelocity()) + NonFinite(rb.getAngularVelocity())) +
                             (NonFinite(rb.getTotalForce()) + NonFinite(rb.getTotalTorque())));
    bool broken = nonFinite != 0 || rb.getLinearVelocity().length2() > maxSpeed * maxSpeed ||
                  rb.getActivationState() == DISABLE_SIMULATION;
    if (!broken) return false;
    if (!b.reportedMotion)
        Log::Error("Rigidbody on " + PathOf(b.comp->gameObject()) +
                   ": its motion became non-finite; put back to its last good pose at rest");
    b.reportedMotion = true;
    rb.setWorldTransform(b.lastGood);
    rb.setInterpolationWorldTransform(b.lastGood);
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    rb.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
    rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
    UpdateBox(b);
    return true;
}

void PhysicsSystem::Impl::WriteBack() {
    if (depthDirty) {
        for (auto& b : bodies) b->depth = DepthOf(*b->transform);
        std::stable_sort(bodies.begin(), bodies.end(), [](auto& a, auto& b) { return a->depth < b->depth; });
        depthDirty = false;
    }
    for (auto& bp : bodies) {
        BodyRecord& b = *bp;
        btRigidBody& rb = *b.rb;
        if (b.isKinematic) {
            if (b.hasTarget) {
                Transform& t = *b.transform;
                b.hasTarget = false;
                btTransform pose = b.ObjectPose();
                t.SetPositionAndRotation(ToBw(pose.getOrigin()), ToBw(pose.getRotation()));
                t.ClearChanged();
                UpdateAttachedTriggers(b);
            }
            continue;
        }
        Transform& t = *b.transform;
        // Awake bodies move; sleeping ones are written only when a parent's write moved them.
        if (!rb.isActive() && !t.hasChanged && rb.getActivationState() != DISABLE_SIMULATION) continue;
        Sanitize(b);
        // One the step did not move (frozen, or still) keeps its transform: writing it again
        // would mark everything below it as moved.
        if (!t.hasChanged && Unmoved(rb.getWorldTransform(), b.lastGood)) continue;
        b.lastGood = rb.getWorldTransform();
        btTransform pose = b.ObjectPose();
        t.SetPositionAndRotation(ToBw(pose.getOrigin()), ToBw(pose.getRotation()));
        t.ClearChanged();
        for (ColliderRecord* c : b.solids) c->transform->ClearChanged();
        for (ColliderRecord* c : b.triggers) c->transform->ClearChanged();
        UpdateAttachedTriggers(b);
    }
}

// ---------------------------------------------------------------------------------------
// PhysicsSystem
// ---------------------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem() : impl_(std::make_unique<Impl>()) {
    g_system = this;
    // Components that were enabled before the system existed join now.
    for (Rigidbody* r : GameObject::FindObjectsOfType<Rigidbody>()) r->OnEnable();
    for (Collider* c : GameObject::FindObjectsOfType<Collider>()) c->OnEnable();
    for (HingeJoint* j : GameObject::FindObjectsOfType<HingeJoint>()) j->OnEnable();
}

PhysicsSystem::~PhysicsSystem() {
    for (auto& b : impl_->bodies)
        if (b->comp) b->comp->record_ = nullptr;
    for (auto& c : impl_->colliders)
        if (c->comp) c->comp->record_ = nullptr;
    for (auto& j : impl_->joints)
        if (j->comp) j->comp->record_ = nullptr;
    g_system = nullptr;
    impl_.reset();
    detail::ResetSettings();
}

PhysicsSystem* PhysicsSystem::instance() { return g_system; }
const PhysicsSystem::Stats& PhysicsSystem::stats() const { return impl_->stats; }

void PhysicsSystem::OnPhysicsStep(float dt) {
    auto start = std::chrono::steady_clock::now();
    Impl& p = *impl_;
    p.SyncFields();
    p.SyncTransforms(true);
    p.Flush();
    int awake = 0;
    for (auto& b : p.bodies) {
        if (!b->isKinematic) p.Sanitize(*b);
        b->preLinear = b->rb->getLinearVelocity();
        b->preAngular = b->rb->getAngularVelocity();
        awake += b->rb->isActive() ? 1 : 0;
    }
    int simulated = 0;
    for (auto& j : p.joints)
        if (j->c) {
            detail::ClearFeedback(j->feedback);
            p.RefreshJointFrames(*j);
            ++simulated;
        }
    p.ApplySprings(dt);
    p.world->getSolverInfo().m_numIterations = detail::Settings().defaultSolverIterations;
    // Bullet derives a kinematic body's velocity from its move in the step; hit boxes are
    // outside the step: their moves are noted, and turned into velocities when read.
    for (auto& b : p.bodies)
        if (b->hitBox && b->rb->getActivationState() != ISLAND_SLEEPING) p.NoteHitBoxStep(*b, dt);
    p.hitBoxBroadphase.m_sets[0].optimizeIncremental(1);
    p.world->stepSimulation(dt, 0, dt);
    p.WriteBack();
    p.CheckBreaks(dt);
    p.GatherContacts();
    p.stats.bodies = int(p.bodies.size());
    p.stats.awakeBodies = awake;
    p.stats.colliders = int(std::count_if(p.colliders.begin(), p.colliders.end(), [](auto& c) { return c->valid; }));
    p.stats.joints = simulated;
    p.stats.contactPairs = int(p.touching.size());
    p.stats.stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void PhysicsSystem::OnAfterPhysicsStep() { impl_->Dispatch(); }

void PhysicsSystem::OnComponentDestroyed(Component& c) {
    // A safety net: components unregister themselves when disabled; this catches any that
    // were freed without that call.
    if (auto* r = dynamic_cast<Rigidbody*>(&c); r && r->record_) {
        impl_->RemoveBody(r->record_);
        r->record_ = nullptr;
    } else if (auto* col = dynamic_cast<Collider*>(&c); col && col->record_) {
        impl_->RemoveCollider(col->record_);
        col->record_ = nullptr;
    } else if (auto* j = dynamic_cast<HingeJoint*>(&c); j && j->record_) {
        impl_->RemoveJoint(j->record_);
        j->record_ = nullptr;
    }
}

PhysicsSystem& InstallPhysics(Engine& engine) {
    if (PhysicsSystem* s = engine.GetSystem<PhysicsSystem>()) return *s;
    return engine.AddSystem<PhysicsSystem>();
}

}  // namespace bw
