// The player's event handler: activities and the wielded weapon's state.
#include "kit_internal.h"

namespace bw::fps {

const char* ActivityName(Activity a) {
    // Indexed by the enum's value, so the order here has to follow Activity. Values out of range
    // give an empty string.
    static const char* const names[kActivityCount] = {"Attack", "Zoom", "Reload", "Crouch", "Dead"};
    int i = int(a);
    return i >= 0 && i < kActivityCount ? names[i] : "";
}

// Fills the caches early. A component that is not there yet is looked for again on later calls,
// since the getters retry while their cache is empty.
void PlayerEventHandler::Awake() {
    weaponHandler();
    damageHandler();
    firstPersonCamera();
}

WeaponHandler* PlayerEventHandler::weaponHandler() const {
    if (!weapons_) weapons_ = GetComponent<WeaponHandler>();
    return weapons_.get();
}

PlayerDamageHandler* PlayerEventHandler::damageHandler() const {
    if (!health_) health_ = GetComponent<PlayerDamageHandler>();
    return health_.get();
}

FirstPersonCamera* PlayerEventHandler::firstPersonCamera() const {
    if (!camera_) camera_ = GetComponentInChildren<FirstPersonCamera>(true);
    return camera_.get();
}

FirstPersonWeapon* PlayerEventHandler::CurrentWeapon() const {
    WeaponHandler* h = weaponHandler();
    return h ? h->CurrentWeapon() : nullptr;
}

WeaponShooter* PlayerEventHandler::CurrentShooter() const {
    WeaponHandler* h = weaponHandler();
    return h ? h->CurrentShooter() : nullptr;
}

int PlayerEventHandler::CurrentAmmoCount() const {
    WeaponShooter* s = CurrentShooter();
    return s ? s->ammoCount() : 0;
}

// Returns whether the activity is on afterwards. Starting one that is already active succeeds
// without touching its start time, so a held button does not restart it.
bool PlayerEventHandler::StartActivity(Activity a) {
    int i = int(a);
    if (i < 0 || i >= kActivityCount) return false;
    // While Dead is active nothing else can start; it has to be stopped first, as
    // PlayerDamageHandler::Reset does.
    if (a != Activity::Dead && active_[int(Activity::Dead)]) return false;
    if (active_[i]) return true;
    if (a == Activity::Reload) {
        WeaponShooter* s = CurrentShooter();
        // Reload is refused without a shooter that can reload, so the activity is never marked
        // with no reload behind it.
        if (!s || !s->CanReload()) return false;
        // Marked before StartReload, so anything that call runs already sees the reload as active.
        active_[i] = true;
        startTime_[i] = Time::time();
        s->StartReload();
        return true;
    }
    active_[i] = true;
    startTime_[i] = Time::time();
    // Dead is already marked here, so the activities being ended cannot be started again on the
    // way.
    if (a == Activity::Dead) EndOthersForDeath();
    return true;
}

void PlayerEventHandler::StopActivity(Activity a) {
    int i = int(a);
    if (i < 0 || i >= kActivityCount || !active_[i]) return;
    // Cleared before CancelReload, so a nested stop of the same activity returns at the check
    // above.
    active_[i] = false;
    if (a == Activity::Reload)
        if (WeaponShooter* s = CurrentShooter()) s->CancelReload();
}

void PlayerEventHandler::EndOthersForDeath() {
    // Going through StopActivity, rather than clearing the flags, also cancels a reload running in
    // the shooter.
    for (Activity a : {Activity::Attack, Activity::Zoom, Activity::Reload, Activity::Crouch}) StopActivity(a);
}

void PlayerEventHandler::PainFlash(float amount, ObjectRef source, DamageType type) {
    // Without a bound HUD the flash is dropped. Hud binds itself in Start and on each Update, so
    // the last one to do so receives it.
    if (Hud* h = hud_.get()) h->Flash(amount, source, type);
}

void PlayerEventHandler::ClearPainFlash() {
    if (Hud* h = hud_.get()) h->ClearFlash();
}

void PlayerEventHandler::BindHud(Hud* hud) { hud_ = hud; }

void PlayerEventHandler::NoteShotLanded(bool killed) {
    lastHitTime_ = Time::time();
    // A kill copies the hit's time, so after a killing shot the two times are equal, and a later
    // plain hit moves only lastHitTime_.
    if (killed) lastKillTime_ = lastHitTime_;
}

REGISTER_COMPONENT(PlayerEventHandler);

}  // namespace bw::fps
