#pragma once
// A soldier's attack settings and its shot: a cooldown in seconds of scaled time and, when it
// runs out, one damage ray from the muzzle toward the aim point. Only a hit on the player's
// body does damage (the kit's integer damage call, no clamp); a hit rigid body is pushed.
// Shared by both soldier kinds; the controller that embeds it calls Initialize on activation.
#include "platform/physics.h"

#include <array>
#include <string>

namespace bw {

class AudioSource;
class ParticleSystem;

class AIAttack {
public:
    BW_RECORD(AIAttack)

    struct Attack {
        BW_RECORD(Attack)
        float delay = 0;          ///< the running cooldown, seconds
        float attackImpulse = 0;  ///< push given to a hit rigid body (a force)
        float attackRange = 0;    ///< metres of the damage ray
        std::string attackSound;  ///< clip of the shot
        std::string emptySound;   ///< carried, not played
    };

    bool m_CanMoveNext = false;        ///< lets a soldier that stopped to fire stop again later
    int dame = 5;                      ///< damage per successful shot
    ObjectRef attackPoint;             ///< what the damage ray aims at (empty: the target's head)
    Ref<ParticleSystem> muzzleFlash;
    Ref<ParticleSystem> cartridgeEjection;
    float m_FireRateInPoint = 0.5f;
    int m_NumberBulletFire = 5;
    int m_NumberFireInOnPoint = 3;
    TemplateRef m_bullet;              ///< the patrolling guard's projectile
    ObjectRef m_pointAttack;           ///< the muzzle: ray origin and bullet spawn point
    TemplateRef m_Effect_Obj;
    /// The last damage ray's hit. Its object pointers are cleared once the shot is resolved.
    RaycastHit raycastHit;
    /// The cooldown's reload value, frozen by Initialize.
    std::array<float, 1> s_Delay{};

    /// Keeps the audio source and freezes the reload value at the current delay.
    void Initialize(AudioSource* source);
    /// The running cooldown.
    float Delay() const { return shoot.delay; }
    /// Writes the running cooldown.
    void SetDelay(float seconds) { shoot.delay = seconds; }
    /// One cooldown tick; when it runs out, reloads it and casts the damage ray. The ray aims
    /// at attackPoint; `targetPosition` only stands in when attackPoint is unset.
    void Shoot(const Vector3& targetPosition);
    /// Damages the player whose body the ray hit and flashes its pain overlay.
    void SendDamage(const RaycastHit& hit, int damage);
    /// Plays the muzzle flash and the cartridge ejection, each if set.
    void AttackParticleEffect();
    /// Plays the shot sound once on the audio source.
    void Shoot_Sound_Effect();
    /// Turns looping off on the audio source.
    void SetLoopAudioSource();

    const Attack& settings() const { return shoot; }
    Attack& settings() { return shoot; }

private:
    Attack shoot;
    Ref<AudioSource> audioSource;
};

}  // namespace bw
