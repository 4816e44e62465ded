// Contacts and triggers: touching pairs gathered from Bullet's manifolds after each step,
// compared with the step before, and delivered as Enter / Stay / Exit.
#include "engine/physics/world.h"

#include <algorithm>

namespace bw {

using detail::BodyRecord;
using detail::ColliderRecord;

namespace {

/// Manifold points within this distance count as touching.
constexpr float kContactOffset = 0.01f;

Vector3 PointVelocity(const BodyRecord* b, const btVector3& p) {
    if (!b) return {0, 0, 0};
    btVector3 r = p - b->rb->getWorldTransform().getOrigin();
    return ToBw(b->preLinear + b->preAngular.cross(r));
}

enum class Phase { Enter, Stay, Exit };

/// Components that hear about a collider's contacts: its object's and its body's object's.
void Recipients(const Collider& c, std::vector<ComponentRef>& out) {
    out.clear();
    for (Component* comp : c.gameObject().components()) out.emplace_back(comp);
    if (Rigidbody* r = c.attachedRigidbody(); r && &r->gameObject() != &c.gameObject())
        for (Component* comp : r->gameObject().components()) out.emplace_back(comp);
}

bool Listening(Component* c) { return c && !c->isDestroying() && c->isActiveAndEnabled(); }

void FillCollision(Collision& col, const TouchingPair& p, Collider& self, Collider& other, bool selfIsA) {
    col.collider = &other;
    col.gameObject = &other.gameObject();
    col.rigidbody = other.attachedRigidbody();
    col.transform = &other.transform();
    float s = selfIsA ? 1.0f : -1.0f;
    col.relativeVelocity = p.relativeVelocity * s;
    col.impulse = p.impulseOnA * s;
    col.contacts.clear();
    for (const ContactPoint& cp : p.points) {
        ContactPoint q = cp;
        q.normal = cp.normal * s;
        q.thisCollider = &self;
        q.otherCollider = &other;
        col.contacts.push_back(q);
    }
}

void DeliverSide(const TouchingPair& p, Phase phase, bool selfIsA, Collision& scratch,
                 std::vector<ComponentRef>& recipients) {
    auto* self = static_cast<Collider*>((selfIsA ? p.a : p.b).get());
    auto* other = static_cast<Collider*>((selfIsA ? p.b : p.a).get());
    if (!self || !other) return;
    Recipients(*self, recipients);
    if (!p.trigger) FillCollision(scratch, p, *self, *other, selfIsA);
    for (ComponentRef& r : recipients) {
        Component* c = r.get();
        if (!Listening(c)) continue;
        // A callback may destroy either collider; stop at once if it did.
        if (!(selfIsA ? p.a : p.b) || !(selfIsA ? p.b : p.a)) return;
        if (p.trigger) {
            if (phase == Phase::Enter) c->OnTriggerEnter(*other);
            else if (phase == Phase::Stay) c->OnTriggerStay(*other);
            else c->OnTriggerExit(*other);
        } else {
            if (phase == Phase::Enter) c->OnCollisionEnter(scratch);
            else if (phase == Phase::Stay) c->OnCollisionStay(scratch);
            else c->OnCollisionExit(scratch);
        }
    }
}

}  // namespace

void PhysicsSystem::Impl::GatherContacts() {
    std::unordered_map<PairKey, TouchingPair, PairKeyHash> now;
    now.reserve(touching.size() + 8);
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > kContactOffset) continue;
            ColliderRecord* c0 = ColliderById(uint32_t(pt.m_index0));
            ColliderRecord* c1 = ColliderById(uint32_t(pt.m_index1));
            if (!c0 || !c1 || c0 == c1 || !c0->comp || !c1->comp) continue;
            bool zeroIsA = c0->id < c1->id;
            ColliderRecord* a = zeroIsA ? c0 : c1;
            ColliderRecord* b = zeroIsA ? c1 : c0;
            PairKey key{a->id, b->id};
            auto [it, fresh] = now.try_emplace(key);
            TouchingPair& p = it->second;
            btVector3 mid = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            if (fresh) {
                p.a = ComponentRef(a->comp);
                p.b = ComponentRef(b->comp);
                p.trigger = a->trigger() || b->trigger();
                p.relativeVelocity = PointVelocity(a->body, mid) - PointVelocity(b->body, mid);
            }
            if (p.trigger) continue;
            // m_normalWorldOnB points from the manifold's second object toward its first.
            btVector3 normalToA = zeroIsA ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
            ContactPoint cp;
            cp.point = ToBw(mid);
            cp.normal = ToBw(normalToA);
            cp.separation = pt.getDistance();
            p.points.push_back(cp);
            p.impulseOnA += ToBw(normalToA * pt.getAppliedImpulse());
        }
    }
    entered.clear();
    stayed.clear();
    exited.clear();
    std::vector<PairKey> keys;
    keys.reserve(now.size());
    for (auto& [k, p] : now) keys.push_back(k);
    auto byKey = [](const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
    std::sort(keys.begin(), keys.end(), byKey);
    for (const PairKey& k : keys) (touching.count(k) ? stayed : entered).push_back(now[k]);
    std::vector<PairKey> gone;
    for (auto& [k, p] : touching)
        if (!now.count(k)) gone.push_back(k);
    std::sort(gone.begin(), gone.end(), byKey);
    for (const PairKey& k : gone) {
        TouchingPair& p = touching[k];
        if (p.a && p.b) {
            p.points.clear();
            p.impulseOnA = {0, 0, 0};
            exited.push_back(p);
        }
    }
    touching.swap(now);
}

void PhysicsSystem::Impl::Dispatch() {
    std::vector<JointBreak> jb;
    jb.swap(breaks);
    for (JointBreak& b : jb) {
        auto* joint = static_cast<HingeJoint*>(b.joint.get());
        if (!joint) continue;
        std::vector<ComponentRef> targets(joint->gameObject().components().begin(),
                                          joint->gameObject().components().end());
        for (ComponentRef& r : targets)
            if (Component* c = r.get(); c && !c->isDestroying()) c->OnJointBreak(b.force);
        if (HingeJoint* still = static_cast<HingeJoint*>(b.joint.get())) Destroy(still);
    }
    // Copies: callbacks may add or remove colliders, which edits the lists.
    std::vector<TouchingPair> en, st, ex;
    en.swap(entered);
    st.swap(stayed);
    ex.swap(exited);
    Collision scratch;
    std::vector<ComponentRef> recipients;
    auto deliver = [&](std::vector<TouchingPair>& list, int phase) {
        for (const TouchingPair& p : list) {
            DeliverSide(p, Phase(phase), true, scratch, recipients);
            DeliverSide(p, Phase(phase), false, scratch, recipients);
        }
    };
    deliver(en, int(Phase::Enter));
    deliver(st, int(Phase::Stay));
    deliver(ex, int(Phase::Exit));
}

}  // namespace bw
