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

/// Components that hear about a collider's contacts: those of its object and of its body's
/// object whose types answer a contact or trigger call (the others would only be called into
/// their empty default).
void Recipients(const Collider& c, std::vector<ComponentRef>& out) {
    out.clear();
    for (Component* comp : c.gameObject().components())
        if (comp && comp->type().hasContactCallbacks) out.emplace_back(comp);
    if (Rigidbody* r = c.attachedRigidbody(); r && &r->gameObject() != &c.gameObject())
        for (Component* comp : r->gameObject().components())
            if (comp && comp->type().hasContactCallbacks) out.emplace_back(comp);
}

bool Listening(Component* c) { return c && !c->isDestroying() && c->isActiveAndEnabled(); }

void FillCollision(Collision& col, const TouchingPair& p, const ContactPoint* points, Collider& self, Collider& other,
                   bool selfIsA) {
    col.collider = &other;
    col.gameObject = &other.gameObject();
    col.rigidbody = other.attachedRigidbody();
    col.transform = &other.transform();
    float s = selfIsA ? 1.0f : -1.0f;
    col.relativeVelocity = p.relativeVelocity * s;
    col.impulse = p.impulseOnA * s;
    col.contacts.clear();
    for (uint32_t i = 0; i < p.pointCount; ++i) {
        ContactPoint q = points[p.firstPoint + i];
        q.normal = q.normal * s;
        q.thisCollider = &self;
        q.otherCollider = &other;
        col.contacts.push_back(q);
    }
}

void DeliverSide(const TouchingPair& p, const ContactPoint* points, Phase phase, bool selfIsA, Collision& scratch,
                 std::vector<ComponentRef>& recipients) {
    auto* self = static_cast<Collider*>((selfIsA ? p.a : p.b).get());
    auto* other = static_cast<Collider*>((selfIsA ? p.b : p.a).get());
    if (!self || !other) return;
    Recipients(*self, recipients);
    if (recipients.empty()) return;
    if (!p.trigger) FillCollision(scratch, p, points, *self, *other, selfIsA);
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

bool KeyLess(const PairKey& x, const PairKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }

}  // namespace

void PhysicsSystem::Impl::GatherContacts() {
    // Every touching manifold point with its pair, in the order Bullet holds them; sorted by
    // pair (then by that order) they give the pairs and their points in one pass.
    std::vector<GatheredPoint>& found = gatherScratch;
    found.clear();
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
            found.push_back({PairKey{std::min(c0->id, c1->id), std::max(c0->id, c1->id)}, uint32_t(found.size()), &pt,
                             zeroIsA});
        }
    }
    std::sort(found.begin(), found.end(), [](const GatheredPoint& x, const GatheredPoint& y) {
        return x.key == y.key ? x.order < y.order : KeyLess(x.key, y.key);
    });

    // The pairs of the last step become the previous ones; this step's are built in their place.
    previous.swap(touching);
    previousPoints.swap(touchingPoints);
    touching.clear();
    touchingPoints.clear();
    for (const GatheredPoint& g : found) {
        const btManifoldPoint& pt = *g.point;
        btVector3 mid = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
        if (touching.empty() || !(touching.back().key == g.key)) {
            ColliderRecord* a = byId[g.key.a];
            ColliderRecord* b = byId[g.key.b];
            TouchingPair& p = touching.emplace_back();
            p.key = g.key;
            p.generationA = idGeneration[g.key.a];
            p.generationB = idGeneration[g.key.b];
            p.a = ComponentRef(a->comp);
            p.b = ComponentRef(b->comp);
            p.trigger = a->trigger() || b->trigger();
            p.relativeVelocity = PointVelocity(a->body, mid) - PointVelocity(b->body, mid);
            p.firstPoint = uint32_t(touchingPoints.size());
        }
        TouchingPair& p = touching.back();
        if (p.trigger) continue;
        // m_normalWorldOnB points from the manifold's second object toward its first.
        btVector3 normalToA = g.zeroIsA ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
        ContactPoint cp;
        cp.point = ToBw(mid);
        cp.normal = ToBw(normalToA);
        cp.separation = pt.getDistance();
        touchingPoints.push_back(cp);
        ++p.pointCount;
        p.impulseOnA += ToBw(normalToA * pt.getAppliedImpulse());
    }

    // Both lists are sorted by pair: one merge tells entered, stayed and exited apart. A pair
    // of the last step whose collider id was freed since (the collider was removed) ended
    // silently; a new collider on that id enters afresh.
    entered.clear();
    stayed.clear();
    exited.clear();
    auto alive = [this](const TouchingPair& p) {
        return idGeneration[p.key.a] == p.generationA && idGeneration[p.key.b] == p.generationB;
    };
    size_t i = 0, j = 0;
    while (i < touching.size() || j < previous.size()) {
        if (j < previous.size() && !alive(previous[j])) {
            ++j;
        } else if (j == previous.size() || (i < touching.size() && KeyLess(touching[i].key, previous[j].key))) {
            entered.push_back(uint32_t(i++));
        } else if (i == touching.size() || KeyLess(previous[j].key, touching[i].key)) {
            if (previous[j].a && previous[j].b) exited.push_back(uint32_t(j));
            ++j;
        } else {
            stayed.push_back(uint32_t(i++));
            ++j;
        }
    }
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
    // Callbacks may add, remove or change colliders, but nothing they do edits the pair lists
    // before the next step gathers them (a removed collider's pairs end by its id's
    // generation); the lists are taken here all the same, so that a delivery is never repeated.
    std::vector<uint32_t> en, st, ex;
    en.swap(entered);
    st.swap(stayed);
    ex.swap(exited);
    auto deliver = [&](const std::vector<uint32_t>& list, const std::vector<TouchingPair>& pairs,
                       const std::vector<ContactPoint>& points, Phase phase) {
        for (uint32_t k : list) {
            const TouchingPair& p = pairs[k];
            if (phase == Phase::Exit) {
                // An exit carries no points or impulse.
                TouchingPair ended = p;
                ended.pointCount = 0;
                ended.impulseOnA = {0, 0, 0};
                DeliverSide(ended, points.data(), phase, true, dispatchScratch, recipientsScratch);
                DeliverSide(ended, points.data(), phase, false, dispatchScratch, recipientsScratch);
            } else {
                DeliverSide(p, points.data(), phase, true, dispatchScratch, recipientsScratch);
                DeliverSide(p, points.data(), phase, false, dispatchScratch, recipientsScratch);
            }
        }
    };
    deliver(en, touching, touchingPoints, Phase::Enter);
    deliver(st, touching, touchingPoints, Phase::Stay);
    deliver(ex, previous, previousPoints, Phase::Exit);
    // The emptied lists go back, keeping what they had allocated.
    en.clear();
    st.clear();
    ex.clear();
    if (entered.empty()) entered.swap(en);
    if (stayed.empty()) stayed.swap(st);
    if (exited.empty()) exited.swap(ex);
}

}  // namespace bw
