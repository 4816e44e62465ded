// The player's input component: gameplay requests and the weapon cycle.
#include "kit_internal.h"
#include "platform/input.h"

namespace bw::fps {

// Turns device input, or direct calls from other code, into activity requests on the
// PlayerEventHandler and weapon changes on the WeaponHandler. Update is just one caller of these
// methods, and readDevices switches it off without affecting the rest. The event handler is looked
// up on first use and remembered, so a request can arrive before Awake. allowGameplayInput gates
// the start of an activity; stopping one or changing weapon goes through regardless.
PlayerEventHandler* PlayerInput::events() const {
    if (!events_) events_ = GetComponent<PlayerEventHandler>();
    return events_.get();
}

void PlayerInput::Awake() { events(); }

void PlayerInput::Start() { SetupWeaponCycle(); }

bool PlayerInput::StartActivity(Activity a) {
    if (!allowGameplayInput) return false;
    PlayerEventHandler* e = events();
    return e && e->StartActivity(a);
}

void PlayerInput::StopActivity(Activity a) {
    if (PlayerEventHandler* e = events()) e->StopActivity(a);
}

bool PlayerInput::IsActive(Activity a) const {
    PlayerEventHandler* e = events();
    return e && e->IsActive(a);
}

bool PlayerInput::Wield(int weaponNumber) {
    PlayerEventHandler* e = events();
    WeaponHandler* h = e ? e->weaponHandler() : GetComponent<WeaponHandler>();
    return h && h->WieldNumber(weaponNumber);
}

void PlayerInput::SetupWeaponCycle() {
    if (weaponCycle.empty()) return;
    // cycleIndex is a registered field and may hold a value that does not fit the list, so it
    // falls back to the first entry before it is used as an index.
    if (cycleIndex < 0 || cycleIndex >= int(weaponCycle.size())) cycleIndex = 0;
    Wield(weaponCycle[size_t(cycleIndex)]);
}

void PlayerInput::NextWeapon() {
    if (!weaponCycle.empty()) {
        // The index moves on even if the wield fails, so a number with no weapon is passed over on
        // the next call. With three entries, 2 becomes 3 and wraps to 0.
        cycleIndex++;
        if (cycleIndex < 0 || cycleIndex >= int(weaponCycle.size())) cycleIndex = 0;
        Wield(weaponCycle[size_t(cycleIndex)]);
        return;
    }
    PlayerEventHandler* e = events();
    WeaponHandler* h = e ? e->weaponHandler() : GetComponent<WeaponHandler>();
    if (!h || h->weaponCount() == 0) return;
    // Slots count from 1, and 0 means nothing is wielded. With 3 weapons, slot 3 gives 3 % 3 + 1 =
    // 1, and slot 0 also gives 1.
    h->WieldSlot(h->currentSlot() % h->weaponCount() + 1);
}

void PlayerInput::ToggleZoom() {
    if (IsActive(Activity::Zoom)) StopActivity(Activity::Zoom);
    else StartActivity(Activity::Zoom);
}

void PlayerInput::ToggleCrouch() {
    if (IsActive(Activity::Crouch)) StopActivity(Activity::Crouch);
    else StartActivity(Activity::Crouch);
}

void PlayerInput::Update() {
    if (!readDevices) return;
    if (Input::GetButtonDown("Fire1")) StartActivity(Activity::Attack);
    if (Input::GetButtonUp("Fire1")) StopActivity(Activity::Attack);
    if (Input::GetButtonDown("Fire2")) StartActivity(Activity::Zoom);
    if (Input::GetButtonUp("Fire2")) StopActivity(Activity::Zoom);
    if (Input::GetKeyDown("r")) StartActivity(Activity::Reload);
    if (Input::GetKeyDown("c")) ToggleCrouch();
    if (Input::GetKeyDown("q")) NextWeapon();
}

REGISTER_COMPONENT(PlayerInput, Fields(weaponCycle, cycleIndex, allowGameplayInput, readDevices),
                   Operations(StartAttack, StopAttack, StartZoom, StopZoom, ToggleZoom, Reload, ToggleCrouch,
                              NextWeapon, WieldNumber, SetupWeaponCycle));

}  // namespace bw::fps
