/*
 * Each frame the control part keeps or replaces the shared target, the rotate part turns toward it
 * and raises a progress value, and the shoot part counts down only while that progress lets it
 * fire. They meet in the control's TurretData and in the rotate part's progress and target name,
 * so losing the target resets the aim and thereby holds fire. Bullets carry their own damage and
 * act through trigger exits, independent of the turret once launched.
 */
#include "game/combat/support_turret.h"

#include "game/combat/check_ray_camera.h"
#include "game/enemies/ai_controller.h"
#include "game/progression/item_data.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"

namespace bw {

namespace {
// Slightly below 1, so firing does not depend on the progress reaching its exact end value.
constexpr float kSlewDone = 0.99f;
constexpr float kGunTiltRate = 10;   // interpolation fraction per second
constexpr float kBulletLifetime = 3;
}  // namespace

REGISTER_RECORD(TurretData, Fields(m_Float_FireRate, m_Transform_Point, m_Transform_Target, m_Transform_TurretBase,
                                   m_Transform_TurretGun));

// ---- targeting ----

bool TurretTargetIsDown(GameObject& target) {
    // Back in the pool counts as dead too: a recycled soldier waits there, inactive.
    if (!target.activeInHierarchy()) return true;
    if (auto* soldier = target.GetComponent<AIController>(); soldier && soldier->m_isDie) return true;
    if (auto* health = target.GetComponent<fps::DamageHandler>(); health && health->currentHealth <= 0) return true;
    ITankPartDamage* part = target.GetComponent<ITankPartDamage>();
    // The collider found may be a child of the object that holds the damage component, so the
    // parents are searched too.
    if (!part) part = target.GetComponentInParent<ITankPartDamage>();
    // An active object with none of these components counts as still standing, and so can be
    // picked as a target.
    return part && part->IsDeath();
}

bool TurretControl::Func_Check_Can_Shoot() const {
    const TurretRotate* rotate = m_Class_TurretRotate.get();
    // The name is empty until the rotate part has seen a target, and again after it loses one.
    return rotate && rotate->m_Float_TimeLerp_TurretBase >= kSlewDone && !rotate->m_String_NowTarget.empty();
}

void TurretControl::Update() {
    ObjectRef& target = m_Class_Data.m_Transform_Target;
    // A dropped target does not end the update: the search below can replace it in the same frame.
    if (target && TurretTargetIsDown(*target)) target = nullptr;
    if (target) return;
    // Dead soldiers and wrecks are passed over while picking: taking the first collider
    // whatever it is would pick a corpse and drop it again every frame, and a wreck first in
    // line would blind the turret for good.
    for (Collider* c : Physics::OverlapSphere(transform().position(), kTurretRange, m_LayerCheck)) {
        GameObject& candidate = c->gameObject();
        if (TurretTargetIsDown(candidate)) continue;
        target = &candidate;
        return;
    }
}

REGISTER_COMPONENT(TurretControl, Fields(m_LayerCheck, m_Class_Data, m_Class_TurretRotate, m_Class_TurretShoot));

// ---- aiming ----

void TurretRotate::Update() {
    TurretControl* turret = m_Class_TurretControl.get();
    if (!turret) return;
    TurretData& data = turret->m_Class_Data;
    GameObject* target = data.m_Transform_Target.get();
    if (!target) {
        // Clearing the name makes even the same target start a fresh slew when it is picked again.
        m_String_NowTarget.clear();
        m_Float_TimeLerp_TurretBase = 0;
        return;
    }
    const float dt = Time::deltaTime();
    if (target->name() != m_String_NowTarget) {
        m_String_NowTarget = target->name();
        m_Float_TimeLerp_TurretBase = dt;
    } else if (m_Float_TimeLerp_TurretBase < 1) {
        m_Float_TimeLerp_TurretBase += dt;
    }
    // The clamp gives exactly 1 at the end, which the equality test for the tilt below relies on.
    m_Float_TimeLerp_TurretBase = Mathf::Min(m_Float_TimeLerp_TurretBase, 1.0f);

    const Vector3 aimAt = target->transform().position();
    SlewBase(data, aimAt);
    if (m_Float_TimeLerp_TurretBase == 1) TiltGun(data, aimAt);
}

void TurretRotate::SlewBase(TurretData& data, const Vector3& target) {
    Transform* base = data.m_Transform_TurretBase.transform();
    Transform* muzzle = data.m_Transform_Point.transform();
    if (!base || !muzzle) return;
    const Vector3 b = base->position(), m = muzzle->position();
    // Both directions are taken from the base in the ground plane, with world z as the second
    // component, so height differences do not affect the yaw.
    const Vector2 u{m.x - b.x, m.z - b.z};  // where the gun points now
    const Vector2 v{target.x - b.x, target.z - b.z};
    const float a = Vector2::Angle(u, v);
    // Counter-clockwise seen from above is a turn to the left (negative yaw).
    const Vector3 e = base->eulerAngles();
    // With the gun along +z and the target along +x, the signed angle is -90 and the goal is the
    // current yaw plus 90.
    const float goal = Vector2::SignedAngle(u, v) < 0 ? e.y + a : e.y - a;
    // The goal is measured anew from the current yaw each frame, so the progress is a share of the
    // angle still left: with 90 degrees left at progress 0.5 this frame turns 45. At 1 the base
    // follows the target without lag.
    base->SetEulerAngles({e.x, Mathf::Lerp(e.y, goal, m_Float_TimeLerp_TurretBase), e.z});
}

void TurretRotate::TiltGun(TurretData& data, const Vector3& target) {
    Transform* gun = data.m_Transform_TurretGun.transform();
    if (!gun) return;
    const Vector3 toTarget = target - gun->position();
    // A target at the gun's own position gives no direction to look in.
    if (toTarget.sqrMagnitude() < 1e-8f) return;
    const Quaternion look = Quaternion::LookRotation(toTarget);
    // A 0.02 s frame covers 0.2 of the remaining rotation.
    const Vector3 tilted = Quaternion::Slerp(gun->rotation(), look, Time::deltaTime() * kGunTiltRate).eulerAngles();
    const Vector3 own = gun->eulerAngles();
    // Only the pitch is taken from the blend; yaw and roll stay the gun's own, which leaves
    // turning to the base.
    gun->SetEulerAngles({tilted.x, own.y, own.z});
}

REGISTER_COMPONENT(TurretRotate, Fields(m_Class_TurretControl, m_String_NowTarget, m_Float_TimeLerp_TurretBase));

// ---- firing ----

void TurretShoot::Start() {
    TurretControl* turret = m_Class_TuretControl.get();
    m_Float_FireCoutDown = turret ? turret->m_Class_Data.m_Float_FireRate : 1;
    m_Float_CoutDownFireRate = m_Float_TimeBetweenFire;
    m_audioSource = GetComponent<AudioSource>();
    // Without a profile the first burst is empty: the first fire step starts the pause.
    if (ItemData* profile = ItemData::m_itemData.get()) m_RateFire = profile->m_numberBullet;
}

void TurretShoot::Update() {
    TurretControl* turret = m_Class_TuretControl.get();
    // Without a target or a finished slew the countdowns stand still, and resume where they
    // stopped.
    if (!turret || !turret->m_Class_Data.m_Transform_Target || !turret->Func_Check_Can_Shoot()) return;
    m_Float_FireCoutDown -= Time::deltaTime();
    // The countdown stays at or below zero for the whole burst, so FireStep runs on each frame
    // that can shoot until the burst is used up.
    if (m_Float_FireCoutDown <= 0) FireStep();
}

void TurretShoot::FireStep() {
    TurretData& data = m_Class_TuretControl->m_Class_Data;
    if (m_RateFire <= 0) {
        // A base pause of 1 s gives a random pause between 1 and 2 s. The burst is refilled now
        // but waits behind this countdown.
        m_Float_FireCoutDown = GlobalRandom().Range(data.m_Float_FireRate, 2 * data.m_Float_FireRate);
        m_RateFire = m_Int_FireRate;
        return;
    }
    // This spacing runs down only inside fire steps, so the first bullet of a burst waits for it
    // on top of the pause: with 0.5 s spacing, about 1.5 to 2.5 s after the previous burst.
    if (m_Float_CoutDownFireRate >= 0) {
        m_Float_CoutDownFireRate -= Time::deltaTime();
        return;
    }
    FireOne(data);
    m_Float_CoutDownFireRate = m_Float_TimeBetweenFire;
    // The bullet is counted even if FireOne found no muzzle and launched nothing.
    m_RateFire--;
}

void TurretShoot::FireOne(TurretData& data) {
    Transform* muzzle = data.m_Transform_Point.transform();
    if (!muzzle) return;
    const Vector3 up = muzzle->up();
    if (m_Object_Bullet) {
        // The bullet's forward axis is set to the muzzle's up, matching the direction of the
        // force.
        GameObject* bullet = m_Object_Bullet.Instantiate(muzzle->position(), Quaternion::LookRotation(up));
        if (auto* body = bullet->GetComponent<Rigidbody>()) body->AddForce(up * m_Float_Speed_Bullet, ForceMode::Force);
        if (ItemData* profile = ItemData::m_itemData.get())
            if (auto* b = bullet->GetComponent<TurretBullet>()) b->dame = profile->m_dameTurret;
    }
    if (AudioSource* source = m_audioSource.get())
        if (AudioClipPtr clip = source->GetClip()) source->PlayOneShot(clip);
    if (muzzle->childCount() > 0)
        if (auto* f = muzzle->GetChild(0)->gameObject().GetComponent<fps::MuzzleFlash>()) f->Shoot();
}

REGISTER_COMPONENT(TurretShoot, Fields(m_Float_Speed_Bullet, m_Object_Bullet, m_Class_TuretControl, m_Int_FireRate,
                                       m_Float_TimeBetweenFire, m_LayerCheck, dame));

// ---- the bullet ----

void TurretBullet::Awake() {
    // Without a profile the bullet keeps the damage set on its template.
    if (ItemData* profile = ItemData::m_itemData.get()) dame = profile->m_dameTurret;
    // Bounds the life of bullets that never end in a soldier.
    Destroy(&gameObject(), kBulletLifetime);
}

void TurretBullet::OnTriggerExit(Collider& other) {
    // Further trigger exits may still arrive after Destroy has been requested.
    if (spent_) return;
    GameObject& hit = other.gameObject();
    if (hit.CompareTag("AI")) {
        // The bullet ends here even when the soldier has no damage handler.
        if (auto* health = hit.GetComponent<fps::DamageHandler>()) health->Damage(float(dame));
        // It ends in this soldier: others it leaves in the same step are not hit.
        spent_ = true;
        Destroy(&gameObject());
        return;
    }
    // Wrecks are passed over; the bullet flies on either way.
    SmallArmsTankHit(hit);
}

REGISTER_COMPONENT(TurretBullet, Fields(dame));

}  // namespace bw
