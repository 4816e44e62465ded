// Explosions: a push on the bodies in the radius and the kill hook on each health component.
#include "kit_internal.h"
#include "platform/physics.h"

#include <algorithm>

namespace bw::fps {

void Explosion::Start() { Explode(); }

void Explosion::Kill(DamageHandler& victim) { victim.Kill(); }

// Goes off once: Start and the Explode operation may both call it, and exploded_ turns the second
// call away.
void Explosion::Explode() {
    if (exploded_) return;
    exploded_ = true;
    Vector3 center = transform().position();
    detail::PlayClipAt(sound, center);

    // A body or health component can own several colliders in the radius. Both lists drop
    // duplicates, so each body is pushed once and each victim killed once.
    std::vector<Rigidbody*> bodies;
    std::vector<Ref<DamageHandler>> victims;
    ObjectRef self = gameObject();
    for (Collider* c : Physics::OverlapSphere(center, radius, layerMask, QueryTriggerInteraction::Ignore)) {
        if (detail::BelongsTo(*c, self)) continue;
        if (Rigidbody* b = c->attachedRigidbody(); b && std::find(bodies.begin(), bodies.end(), b) == bodies.end())
            bodies.push_back(b);
        if (DamageHandler* h = detail::HealthOf(*c)) {
            // Held as a Ref because killing one victim can destroy another; the loop below tests
            // each before use.
            Ref<DamageHandler> ref(h);
            if (std::find(victims.begin(), victims.end(), ref) == victims.end()) victims.push_back(ref);
        }
    }
    // The push comes before the kills: bodies holds plain pointers, and a death may destroy the
    // objects behind them.
    if (force != 0)
        for (Rigidbody* b : bodies) b->AddExplosionForce(force, center, radius, 0, ForceMode::Impulse);
    for (const Ref<DamageHandler>& v : victims)
        if (v) Kill(*v);
    // A lifetime of 0 or less leaves the object in the scene.
    if (lifetime > 0) Destroy(&gameObject(), lifetime);
}

REGISTER_COMPONENT(Explosion, Fields(radius, layerMask, force, sound, lifetime), Operations(Explode));

}  // namespace bw::fps
