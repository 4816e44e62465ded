// Which held weapon is wielded, and the weapons themselves.
#include "kit_internal.h"
#include "platform/animation.h"

namespace bw::fps {

void WeaponHandler::Start() { Refresh(); }

void WeaponHandler::Refresh() {
    Transform& h = holder ? *holder.transform() : transform();
    Ref<FirstPersonWeapon> was = refreshed_ ? CurrentWeapon() : nullptr;
    weapons_.clear();
    for (Transform* child : h.children()) {
        if (child->gameObject().isDestroying()) continue;
        if (auto* w = child->gameObject().GetComponent<FirstPersonWeapon>()) weapons_.push_back(w);
    }
    refreshed_ = true;
    current_ = 0;
    // With nothing held yet the authored start slot is kept for the next Refresh.
    if (weaponCount() > 0) startWeapon = Mathf::Clamp(startWeapon, 0, weaponCount());

    int slot = startWeapon;
    if (int wanted = hasWanted_ ? FindSlot(wantedNumber_) : 0; wanted > 0) {
        slot = wanted;
    } else if (was) {
        for (int i = 1; i <= weaponCount(); i++)
            if (GetWeapon(i) == was.get()) slot = i;
    }
    bool keepWanted = hasWanted_;
    int wantedNumber = wantedNumber_;
    WieldSlot(slot);
    // A number asked for before its weapon exists stays asked for.
    if (keepWanted && FindSlot(wantedNumber) == 0) {
        hasWanted_ = true;
        wantedNumber_ = wantedNumber;
    }
}

void WeaponHandler::EnsureRefreshed() const {
    // Asked before its Start: the lists are built (and the start weapon wielded) on first use.
    if (!refreshed_) const_cast<WeaponHandler*>(this)->Refresh();
}

int WeaponHandler::weaponCount() const {
    EnsureRefreshed();
    return int(weapons_.size());
}

int WeaponHandler::currentSlot() const {
    EnsureRefreshed();
    return current_;
}

FirstPersonWeapon* WeaponHandler::GetWeapon(int slot) const {
    if (slot < 1 || slot > weaponCount()) return nullptr;
    return weapons_[size_t(slot - 1)].get();
}

int WeaponHandler::FindSlot(int weaponNumber) const {
    for (int i = 1; i <= weaponCount(); i++)
        if (FirstPersonWeapon* w = GetWeapon(i); w && w->number == weaponNumber) return i;
    return 0;
}

WeaponShooter* WeaponHandler::CurrentShooter() const {
    FirstPersonWeapon* w = CurrentWeapon();
    return w ? w->shooter() : nullptr;
}

bool WeaponHandler::WieldSlot(int slot) {
    EnsureRefreshed();
    if (slot < 0 || slot > weaponCount()) return false;
    // Put the others away first so that a flash object shared with the chosen one ends shown.
    for (int i = 1; i <= weaponCount(); i++)
        if (i != slot) Show(i, false);
    if (slot > 0) Show(slot, true);
    current_ = slot;
    FirstPersonWeapon* w = GetWeapon(slot);
    hasWanted_ = w != nullptr;
    wantedNumber_ = w ? w->number : 0;
    return true;
}

bool WeaponHandler::WieldNumber(int weaponNumber) {
    EnsureRefreshed();
    int slot = FindSlot(weaponNumber);
    if (slot == 0) {
        hasWanted_ = true;
        wantedNumber_ = weaponNumber;
        return false;
    }
    return WieldSlot(slot);
}

void WeaponHandler::Show(int slot, bool on) {
    FirstPersonWeapon* w = GetWeapon(slot);
    if (!w) return;
    w->wielded_ = on;
    w->gameObject().SetActive(on);
    if (WeaponShooter* s = w->shooter(); s && s->muzzleFlash) s->muzzleFlash->SetActive(on);
}

WeaponShooter* FirstPersonWeapon::shooter() const { return GetComponent<WeaponShooter>(); }

Animator* FirstPersonWeapon::animator() const { return GetComponentInChildren<Animator>(true); }

bool FirstPersonWeapon::InReloadState() const {
    Animator* a = animator();
    if (!a || !a->runtimeController()) return false;
    AnimatorStateInfo s = a->GetCurrentAnimatorStateInfo(0);
    return s.IsName("Reload") || s.IsName("Reload2");
}

REGISTER_COMPONENT(WeaponHandler, Fields(holder, startWeapon), Operations(Refresh));
REGISTER_COMPONENT(FirstPersonWeapon, Fields(number, zoomFieldOfView));

}  // namespace bw::fps
