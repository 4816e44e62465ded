#pragma once
// The end of a soldier's life, the game's additions to the kit's health component and
// explosion:
// - death (HandleDeath, declared in game/combat/health_bar.h): a wave soldier (m_isMyAI)
//   falls as a ragdoll, a patrolling guard is pushed away from the player; both count as dead
//   at once (m_int_number_AI) and are recycled 2 s later;
// - the explosion kill: an EnemyExplosion kills every soldier in its radius through the same
//   counters, whatever its health, and plays its death animation instead of a ragdoll;
// - the recycle step (DisableObject): back to the pool, the sub-wave and wave-end checks.
// A soldier is counted once: a soldier already dead (health 0 or less) is passed over by the
// explosion kill, and the kill leaves its health at 0 so later bullets pass over it too.
// Health components that are not soldiers (the player, gunships) are left to their own logic.
#include "platform/fps_kit.h"

namespace bw {

class HealthComponent;

/// Seconds from a soldier's death to its recycle step.
constexpr float kRecycleDelay = 2;

/// The death-by-explosion step for one health component (soldiers only, once each).
void DeathByExplosion(fps::DamageHandler& victim);
/// The recycle step: counters and sub-wave, the soldier back in the pool, the wave end.
void DisableObject(GameObject& soldier);

/// The kit's explosion with the game's kill: soldiers in the radius die by explosion.
class EnemyExplosion : public fps::Explosion {
public:
    void Kill(fps::DamageHandler& victim) override { DeathByExplosion(victim); }
};

}  // namespace bw
