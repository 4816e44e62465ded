// Registering and unregistering bodies, colliders and joints with the system.
#include "engine/physics/world.h"
#include "platform/system.h"

#include <algorithm>
#include <unordered_set>

namespace bw {

using detail::BodyRecord;
using detail::ColliderRecord;
using detail::JointRecord;

namespace {
// Erasing destroys the record, so the raw pointer passed in dangles afterwards. A pointer that
// isn't in the list is ignored.
template <class T> void EraseRecord(std::vector<std::unique_ptr<T>>& v, T* r) {
    auto it = std::find_if(v.begin(), v.end(), [r](const std::unique_ptr<T>& p) { return p.get() == r; });
    if (it != v.end()) v.erase(it);
}
// Removes each occurrence of a non-owned pointer; the object it points to is left alone.
template <class T> void EraseValue(std::vector<T*>& v, T* r) { v.erase(std::remove(v.begin(), v.end(), r), v.end()); }
}  // namespace

// Tests the origin and all three rows of the basis, so one NaN or infinity anywhere rejects the
// transform.
bool Finite(const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    return Finite(t.getOrigin()) && Finite(m[0]) && Finite(m[1]) && Finite(m[2]);
}

// Walks up to the root and puts each parent's name in front, giving paths such as
// "Car/Axle/Wheel".
std::string PathOf(const GameObject& o) {
    std::string path = o.name();
    for (Transform* p = o.transform().parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
    return path;
}

// Reuses the most recently freed id first and grows the tables only when none is free. byId and
// idGeneration grow together, so an id indexes both. A reused id keeps its raised generation.
uint32_t PhysicsSystem::Impl::NewColliderId() {
    if (!freeIds.empty()) {
        uint32_t id = freeIds.back();
        freeIds.pop_back();
        return id;
    }
    byId.push_back(nullptr);
    idGeneration.push_back(0);
    return uint32_t(byId.size() - 1);
}

// Creates the body at its object's pose and leaves the shape, collider ownership and joints to
// later work, requested through the dirty flags. The returned pointer is owned by the bodies list
// and lasts until RemoveBody.
BodyRecord* PhysicsSystem::Impl::AddBody(Rigidbody& comp) {
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord* b = rec.get();
    b->comp = &comp;
    b->transform = &comp.transform();
    b->id = nextBodyId++;
    Transform& t = comp.transform();
    btTransform pose = ToBt(t.position(), t.rotation());
    if (!Finite(pose)) {
        Log::Error("Rigidbody on " + PathOf(comp.gameObject()) + ": its transform is not finite; placed at the origin");
        pose.setIdentity();
    }
    // Mass 1, unit inertia and the empty shape are only starting values for construction; the
    // component's fields are applied below.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &emptyShape, btVector3(1, 1, 1));
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setWorldTransform(pose);
    // Both transforms start equal, so Bullet sees no movement between them.
    b->rb->setInterpolationWorldTransform(pose);
    b->rb->setUserPointer(b);
    b->rb->setUserIndex(int(detail::ObjectKind::Body));
    b->rb->setDamping(0, 0);
    // Stops the Bullet world from giving this body its own gravity when it is added.
    b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->rb->setCollisionFlags(b->rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    b->lastGood = pose;
    // Moving the unique_ptr doesn't move the record, so b stays valid.
    bodies.push_back(std::move(rec));
    ApplyBodyFields(*b, true);
    PlaceBody(*b);
    b->shapeDirty = true;
    // Colliders at or below this object may now belong to the new body. They are marked later by
    // MarkPendingSubtrees, which lets several additions share one walk.
    pendingSubtrees.emplace_back(&comp.gameObject());
    // Joints waiting for this body (on its object or connected to it) are tried at the flush.
    structureDirty = true;
    depthDirty = true;
    return b;
}

// Detaches everything that points at the body before destroying it. Its colliders survive and are
// marked so that a new owner is looked for.
void PhysicsSystem::Impl::RemoveBody(BodyRecord* b) {
    if (!b) return;
    // A copy is needed because DropConstraint erases from b->joints while this loop runs.
    std::vector<JointRecord*> js = b->joints;
    for (JointRecord* j : js) DropConstraint(*j);
    // Clears references from joint records that aren't in the body's own list, so none is left
    // dangling.
    for (auto& jr : joints) {
        if (jr->own == b) jr->own = nullptr;
        if (jr->other == b) jr->other = nullptr;
    }
    for (ColliderRecord* c : b->solids) {
        c->body = nullptr;
        c->ownerDirty = true;
        // BuildShape chooses a hull or a triangle mesh depending on whether there is a body, so a
        // mesh must be rebuilt once it loses one.
        if (c->built.kind == ColliderShape::Mesh) c->shapeDirty = true;
    }
    for (ColliderRecord* c : b->triggers) {
        // The object has to leave the world before it is destroyed, or the world would keep a
        // dangling pointer.
        if (c->object) world->removeCollisionObject(c->object.get());
        c->object.reset();
        c->body = nullptr;
        c->ownerDirty = true;
    }
    UnplaceBody(*b);
    b->comp = nullptr;
    EraseRecord(bodies, b);
    structureDirty = true;
    depthDirty = true;
}

// Marks colliders below newly added bodies. If both Car and its child Wheel are pending, only Car
// is walked, as that walk reaches Wheel too. References whose object is gone are skipped.
void PhysicsSystem::Impl::MarkPendingSubtrees() {
    if (pendingSubtrees.empty()) return;
    std::unordered_set<const GameObject*> pending;
    for (const ObjectRef& r : pendingSubtrees)
        if (GameObject* g = r.get()) pending.insert(g);
    for (const ObjectRef& r : pendingSubtrees) {
        GameObject* g = r.get();
        if (!g) continue;
        bool covered = false;  // an ancestor's walk reaches this subtree too
        for (const Transform* t = g->transform().parent(); t && !covered; t = t->parent())
            covered = pending.count(&t->gameObject()) > 0;
        if (!covered) MarkSubtreeColliders(*g);
    }
    pendingSubtrees.clear();
}

void PhysicsSystem::Impl::MarkSubtreeColliders(GameObject& root) {
    for (Collider* c : root.GetComponentsInChildren<Collider>(true))
        if (c->record()) {
            c->record()->ownerDirty = true;
            structureDirty = true;
        }
}

// Registers the collider without building its shape. byId must point to the record from here on,
// until RemoveCollider clears it.
ColliderRecord* PhysicsSystem::Impl::AddCollider(Collider& comp) {
    auto rec = std::make_unique<ColliderRecord>();
    ColliderRecord* c = rec.get();
    c->comp = &comp;
    c->transform = &comp.transform();
    c->id = NewColliderId();
    byId[c->id] = c;
    c->layer = comp.gameObject().layer();
    colliders.push_back(std::move(rec));
    structureDirty = true;
    return c;
}

// Detaching comes first, while the record and its id are still intact. The generation rises before
// the id is freed, so a later owner of the id can be told from this one.
void PhysicsSystem::Impl::RemoveCollider(ColliderRecord* c) {
    if (!c) return;
    DetachCollider(*c);
    // Pairs with this id end silently: the next gathering drops the pairs of an earlier
    // generation of the id, so a new collider that takes it enters afresh.
    ++idGeneration[c->id];
    byId[c->id] = nullptr;
    freeIds.push_back(c->id);
    c->comp = nullptr;
    EraseRecord(colliders, c);
}

// Only registers the joint; no constraint exists yet, and structureDirty asks for a later attempt.
JointRecord* PhysicsSystem::Impl::AddJoint(HingeJoint& comp) {
    auto rec = std::make_unique<JointRecord>();
    JointRecord* j = rec.get();
    j->comp = &comp;
    joints.push_back(std::move(rec));
    structureDirty = true;
    return j;
}

void PhysicsSystem::Impl::RemoveJoint(JointRecord* j) {
    if (!j) return;
    DropConstraint(*j);
    j->comp = nullptr;
    EraseRecord(joints, j);
}

// Works with or without a built constraint. The constraint leaves the world before it is
// destroyed, and both bodies forget the joint before its pointers to them are cleared.
void PhysicsSystem::Impl::DropConstraint(JointRecord& j) {
    if (j.c) {
        world->removeConstraint(j.c.get());
        j.c.reset();
    }
    if (j.own) EraseValue(j.own->joints, &j);
    if (j.other) EraseValue(j.other->joints, &j);
    j.own = nullptr;
    j.other = nullptr;
    structureDirty = true;
}

}  // namespace bw
