// Firing a weapon: the shot clock, projectiles, recoil, the muzzle flash, the magazine and the
// reload.
#include "kit_internal.h"
#include "platform/animation.h"

#include <algorithm>

namespace bw::fps {
namespace {

/// A rotation tilting +Z by up to `degrees`, uniform over the disc of the cone's base.
Quaternion SpreadRotation(float degrees) {
    if (degrees <= 0) return Quaternion::identity();
    Random& rng = GlobalRandom();
    // The square root makes up for area growing with the square of the radius; without it shots
    // would bunch at the centre. With degrees 4, a draw of 0.25 tilts by 2, so a quarter of the
    // shots fall within half the angle.
    float tilt = degrees * Mathf::Sqrt(rng.value());
    float around = rng.Range(0.0f, 360.0f);
    // The right-hand factor acts first: forward is tilted, then the tilt is swung around the
    // original forward axis.
    return Quaternion::AngleAxis(around, Vector3::forward()) * Quaternion::AngleAxis(tilt, Vector3::right());
}

float RandomSide() { return GlobalRandom().value() < 0.5f ? -1.0f : 1.0f; }

}  // namespace

void WeaponShooter::Awake() {
    ApplyStats();
    // Kept 0.1 below the fire interval, but not below zero. An interval of 0.5 with a trigger
    // delay of 0.6 gives 0.4; an interval of 0.1 or less gives no delay.
    delay_ = Mathf::Max(0.0f, Mathf::Min(triggerDelay, fireInterval - 0.1f));
}

void WeaponShooter::Start() { player(); }

PlayerEventHandler* WeaponShooter::player() const {
    if (!player_) player_ = GetComponentInParent<PlayerEventHandler>(true);
    return player_.get();
}

int WeaponShooter::capacity() const {
    if (!ammoType.empty())
        if (const AmmoType* t = AmmoType::Find(ammoType); t && t->capacity > 0) return t->capacity;
    return Mathf::Max(0, magazineSize);
}

// Until a shot, a reload or SetAmmoCount clears fresh_, the magazine counts as full whatever
// rounds_ holds. After that the count is still capped, in case the capacity has shrunk.
int WeaponShooter::ammoCount() const { return fresh_ ? capacity() : Mathf::Min(rounds_, capacity()); }

void WeaponShooter::SetAmmoCount(int rounds) {
    rounds_ = Mathf::Clamp(rounds, 0, capacity());
    fresh_ = false;
}

bool WeaponShooter::CanFire() const {
    return !reloading_ && ammoCount() > 0 && Time::time() + detail::kClockSlack >= nextShot_;
}

bool WeaponShooter::CanReload() const {
    // A negative spareRounds is an endless reserve, hence the test for "not zero" rather than
    // "above zero".
    return !reloading_ && capacity() > 0 && ammoCount() < capacity() && spareRounds != 0;
}

void WeaponShooter::Update() {
    float now = Time::time();
    // Shots are queued in firing order with the same delay, so the front is the earliest. This
    // runs before the trigger is checked, so a shot already paid for leaves even if the trigger
    // has been released.
    while (!pending_.empty() && pending_.front() <= now + detail::kClockSlack) {
        pending_.erase(pending_.begin());
        SpawnAll();
    }
    if (reloading_ && now + detail::kClockSlack >= reloadEnds_) FinishReload();

    PlayerEventHandler* p = player();
    bool held = p && p->IsActive(Activity::Attack) && p->CurrentShooter() == this;
    if (!held) {
        holding_ = false;
        return;
    }
    TryFire();
    // Set after TryFire, so the first frame of a press still reaches Shoot with holding_ false and
    // starts a new clock.
    holding_ = true;
}

bool WeaponShooter::TryFire() {
    float now = Time::time();
    if (reloading_ || now + detail::kClockSlack < nextShot_) return false;
    if (ammoCount() <= 0) {
        // A dry trigger keeps the shot clock, so the click repeats at the fire rate.
        nextShot_ = now + fireInterval;
        detail::PlayOnSource(gameObject(), dryFireSound);
        if (autoReload) BeginReload();
        return false;
    }
    Shoot(now);
    if (ammoCount() == 0 && autoReload) BeginReload();
    return true;
}

void WeaponShooter::Shoot(float now) {
    // While the trigger stays held the clock keeps its phase, so the rate does not drift with
    // the frame time; a fresh press starts the clock from now.
    float base = holding_ && now - nextShot_ < fireInterval ? nextShot_ : now;
    // With an interval of 0.1, a shot due at 2.00 and a frame at 2.03, the next is due at 2.10
    // when held and 2.13 on a fresh press. Once a whole interval late, the clock restarts from
    // now, so missed shots are not made up in a burst.
    nextShot_ = base + fireInterval;
    // Must come before fresh_ is cleared: ammoCount() then still reports a full magazine for the
    // first shot instead of the unset rounds_.
    rounds_ = ammoCount() - 1;
    fresh_ = false;
    shots_++;

    detail::PlayOnSource(gameObject(), fireSound);
    if (muzzleFlash)
        if (auto* flash = muzzleFlash->GetComponent<MuzzleFlash>()) flash->Shoot();
    if (PlayerEventHandler* p = player())
        if (FirstPersonCamera* cam = p->firstPersonCamera())
            cam->AddRecoil({recoilKick.x, recoilKick.y * RandomSide(), recoilKick.z * RandomSide()});

    if (delay_ <= 0) SpawnAll();
    else pending_.push_back(now + delay_);
}

Transform& WeaponShooter::Muzzle() const {
    if (Transform* t = spawnPoint.transform()) return *t;
    if (PlayerEventHandler* p = player())
        if (FirstPersonCamera* cam = p->firstPersonCamera()) return cam->transform();
    return transform();
}

void WeaponShooter::SpawnAll() {
    // The muzzle is read when the projectiles spawn, not when the trigger was pulled, so a delayed
    // shot goes where the weapon points by then.
    Transform& muzzle = Muzzle();
    Vector3 origin = muzzle.position();
    Quaternion aim = muzzle.rotation();
    ObjectRef owner = player() ? ObjectRef(&player()->gameObject()) : ObjectRef(&transform().root()->gameObject());
    for (int i = 0; i < projectileCount; i++) {
        Quaternion dir = aim * SpreadRotation(spread);
        Vector3 forward = dir * Vector3::forward();
        if (!projectile) {
            detail::InstantShot(origin, forward, range, layerMask, owner, damage);
            continue;
        }
        GameObject* obj = projectile.Instantiate(origin, dir);
        if (!obj) continue;
        if (auto* p = obj->GetComponent<Projectile>()) {
            p->damage = damage;
            p->owner = owner;
            // Launch marks the projectile as launched, so its own Start will not replace this
            // velocity.
            p->Launch(forward * p->speed);
        }
    }
}

bool WeaponShooter::BeginReload() {
    if (!CanReload()) return false;
    // For the weapon the player is wielding, the reload is requested as an activity and the event
    // handler's answer is returned. Otherwise it starts here directly.
    if (PlayerEventHandler* p = player(); p && p->CurrentShooter() == this) return p->StartActivity(Activity::Reload);
    StartReload();
    return true;
}

void WeaponShooter::StartReload() {
    bool empty = ammoCount() == 0;
    reloading_ = true;
    reloadEnds_ = Time::time() + reloadDuration;
    detail::PlayOnSource(gameObject(), reloadSound);
    if (auto* w = GetComponent<FirstPersonWeapon>())
        if (Animator* a = w->animator(); a && a->isActiveAndEnabled()) a->Play(empty ? "Reload2" : "Reload");
}

void WeaponShooter::FinishReload() {
    reloading_ = false;
    int have = ammoCount();
    int need = capacity() - have;
    // With capacity 30, 12 rounds left and 10 spare, need is 18 and take is 10, leaving 22 loaded
    // and none spare. An endless reserve fills the magazine and keeps its negative value.
    int take = spareRounds < 0 ? need : Mathf::Min(need, spareRounds);
    if (spareRounds >= 0) spareRounds -= take;
    rounds_ = have + take;
    fresh_ = false;
    if (PlayerEventHandler* p = player(); p && p->IsActive(Activity::Reload) && p->CurrentShooter() == this)
        p->StopActivity(Activity::Reload);
}

void WeaponShooter::CancelReload() {
    if (!reloading_) return;
    // Rounds move only in FinishReload, so cancelling costs nothing from the magazine or the
    // reserve. The flag is cleared before the activity is stopped, so a call back into this method
    // would return at once.
    reloading_ = false;
    if (PlayerEventHandler* p = player(); p && p->IsActive(Activity::Reload)) p->StopActivity(Activity::Reload);
}

void WeaponShooter::OnDisable() {
    // WeaponHandler deactivates a weapon it puts away; dropping the reload and the delayed shots
    // here keeps them from resuming when it is wielded again.
    CancelReload();
    pending_.clear();
    holding_ = false;
}

REGISTER_COMPONENT(WeaponShooter,
                   Fields(fireInterval, triggerDelay, projectile, projectileCount, spread, damage, range, layerMask,
                          spawnPoint, muzzleFlash, recoilKick, ammoType, magazineSize, spareRounds, autoReload,
                          reloadDuration, fireSound, dryFireSound, reloadSound));

}  // namespace bw::fps
