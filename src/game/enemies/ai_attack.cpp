/*
 * Fires an enemy's gun as a single ray and passes the damage to the player it hits. Initialize
 * comes first, because Shoot restarts its countdown from the delay stored there. Each Shoot call
 * takes one frame's time off, so it is meant to be called every frame of an attack. Particles and
 * sound are separate calls that Shoot doesn't make.
 */
#include "game/enemies/ai_attack.h"

#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/render.h"

namespace bw {

void AIAttack::Initialize(AudioSource* source) {
    audioSource = source;
    s_Delay = {shoot.delay};
}

void AIAttack::Shoot(const Vector3& targetPosition) {
    shoot.delay -= Time::deltaTime();
    if (shoot.delay > 0) return;
    // The countdown runs in the setting itself, hence the saved copy. At delay 0.5 and 0.2 s
    // frames the third call fires. Restarting before the checks below means a miss also costs a
    // full delay.
    shoot.delay = s_Delay[0];

    Transform* muzzle = m_pointAttack.transform();
    if (!muzzle) return;
    const Transform* aim = attackPoint.transform();
    const Vector3 origin = muzzle->position();
    const Vector3 toward = (aim ? aim->position() : targetPosition) - origin;
    // Closer than 0.1 mm there is no usable direction to normalize.
    if (toward.sqrMagnitude() < 1e-8f) return;
    // Triggers (event volumes) are not solid: a shot passes through them.
    RaycastHit hit;
    if (!Physics::Raycast(origin, toward.normalized(), hit, shoot.attackRange, Physics::AllLayers,
                          QueryTriggerInteraction::Ignore))
        return;
    raycastHit = hit;
    SendDamage(hit, dame);
    if (hit.rigidbody)
        hit.rigidbody->AddForceAtPosition(muzzle->forward() * shoot.attackImpulse, hit.point, ForceMode::Force);
    // Drops the object references so that none outlives the shot.
    raycastHit.collider = nullptr;
    raycastHit.object = nullptr;
    raycastHit.rigidbody = nullptr;
    raycastHit.transform = nullptr;
}

void AIAttack::SendDamage(const RaycastHit& hit, int damage) {
    if (!hit.transform) return;
    // The ray may strike a child collider, while the health handler is looked up on the root.
    GameObject& root = hit.transform->root()->gameObject();
    auto* player = root.GetComponent<fps::PlayerDamageHandler>();
    if (!player) return;
    player->DamageInt(damage);
    if (fps::PlayerEventHandler* events = player->events())
        events->PainFlash(1, m_pointAttack, fps::DamageType::Bullet);
}

void AIAttack::AttackParticleEffect() {
    if (ParticleSystem* p = muzzleFlash.get()) p->Play();
    if (ParticleSystem* p = cartridgeEjection.get()) p->Play();
}

void AIAttack::Shoot_Sound_Effect() {
    AudioSource* source = audioSource.get();
    if (source && !shoot.attackSound.empty()) source->PlayOneShot(shoot.attackSound);
}

void AIAttack::SetLoopAudioSource() {
    if (AudioSource* source = audioSource.get()) source->loop = false;
}

REGISTER_RECORD(AIAttack::Attack, Fields(delay, attackImpulse, attackRange, attackSound, emptySound));
REGISTER_RECORD(AIAttack, Fields(m_CanMoveNext, dame, attackPoint, shoot, muzzleFlash, cartridgeEjection,
                                 m_FireRateInPoint, m_NumberBulletFire, m_NumberFireInOnPoint, m_bullet, m_pointAttack,
                                 m_Effect_Obj));

}  // namespace bw
