// What a hit finds: the health component behind a collider, rays that pass the shooter.
#include "kit_internal.h"
#include "platform/physics.h"

namespace bw::fps::detail {

// The collider's own object comes first, so a body part with its own health takes the hit instead
// of the whole body. The body's object is searched only when it is a different one.
DamageHandler* HealthOf(Collider& collider) {
    if (auto* h = collider.gameObject().GetComponent<DamageHandler>()) return h;
    if (Rigidbody* body = collider.attachedRigidbody())
        if (&body->gameObject() != &collider.gameObject()) return body->gameObject().GetComponent<DamageHandler>();
    return nullptr;
}

bool BelongsTo(const Collider& collider, const ObjectRef& owner) {
    Transform* root = owner.transform();
    // A reference that yields no transform owns nothing, so passing an empty one switches that
    // test off.
    return root && collider.transform().IsChildOf(*root);
}

// hit is meaningful only when this returns true: a ray that met nothing but skipped colliders
// returns false with the first of them still in hit.
bool CastPast(const Vector3& origin, const Vector3& direction, float distance, int layerMask, const ObjectRef& owner,
              const ObjectRef& self, RaycastHit& hit) {
    auto passes = [&](const RaycastHit& h) { return BelongsTo(*h.collider, owner) || BelongsTo(*h.collider, self); };
    if (!Physics::Raycast(origin, direction, hit, distance, layerMask, QueryTriggerInteraction::Ignore)) return false;
    if (!passes(hit)) return true;
    // Rare: the nearest collider is the shooter's own; look further along the ray.
    auto all = Physics::RaycastAll(origin, direction, distance, layerMask, QueryTriggerInteraction::Ignore);
    // Takes the first entry that is not skipped, so the nearest hit relies on RaycastAll listing
    // hits by distance.
    for (const RaycastHit& h : all)
        if (!passes(h)) {
            hit = h;
            return true;
        }
    return false;
}

// True also for a collider without health, such as a wall; the result says that something was hit,
// not that it was hurt.
bool InstantShot(const Vector3& origin, const Vector3& direction, float range, int layerMask, const ObjectRef& owner,
                 float damage) {
    RaycastHit hit;
    if (!CastPast(origin, direction, range, layerMask, owner, {}, hit)) return false;
    if (DamageHandler* h = HealthOf(*hit.collider)) DamageFromShot(*h, damage, owner);
    return true;
}

void DamageFromShot(DamageHandler& victim, float damage, const ObjectRef& owner) {
    // Health is compared before and after because Damage may ignore the call or heal. From 30, a
    // shot of 40 leaves -10 and is noted as a kill; a victim already at 0 is not noted again.
    const float before = victim.currentHealth;
    victim.Damage(damage);
    if (victim.currentHealth >= before || !owner) return;
    if (auto* player = owner->GetComponent<PlayerEventHandler>()) player->NoteShotLanded(victim.currentHealth <= 0);
}

}  // namespace bw::fps::detail
