// Health components: the damage call, the death delay, death effects and the player's death.
#include "kit_internal.h"

namespace bw::fps {

void DamageHandler::Awake() { currentHealth = maxHealth; }

// Enabling clears a declared death and outdates a pending delay, but leaves currentHealth as it
// was.
void DamageHandler::OnEnable() { Revive(); }

void DamageHandler::Damage(float amount) {
    // Once health is at 0 or below, further damage is ignored, so a delayed death is neither
    // restarted nor declared twice.
    if (!isActiveAndEnabled() || currentHealth <= 0) return;
    // Health above 0 after a declared death means the object was brought back.
    if (dead_) Revive();
    lastDamageTime = Time::time();
    // A negative amount heals, capped at maxHealth: 90 of 100 with -25 gives 100. There is no
    // lower limit, so health may go below 0.
    currentHealth = Mathf::Min(currentHealth - amount, maxHealth);
    OnDamaged(amount);
    // dead_ is tested again because OnDamaged runs in between and may already have led to a death.
    if (currentHealth <= 0 && !dead_) DeclareDeath();
}

void DamageHandler::Kill() {
    if (IsDead()) return;
    if (dead_) Revive();
    // Min brings positive health down to 0 and keeps a value that is already negative.
    currentHealth = Mathf::Min(currentHealth, 0.0f);
    DeclareDeath();
}

// Raising serial_ makes any DieLater still waiting give up when it wakes.
void DamageHandler::Revive() {
    dead_ = false;
    dying_ = false;
    serial_++;
}

void DamageHandler::DeclareDeath() {
    dead_ = true;
    int serial = ++serial_;
    float delay = 0;
    // With both bounds at 0 or below, no random number is drawn and death follows at once. An
    // inactive object also dies at once, without a routine.
    if (maxDeathDelay > 0 || minDeathDelay > 0) delay = GlobalRandom().Range(minDeathDelay, maxDeathDelay);
    if (delay > 0 && gameObject().activeInHierarchy()) {
        dying_ = true;
        StartCoroutine(DieLater(delay, serial));
    } else {
        Die();
    }
}

Routine DamageHandler::DieLater(float delay, int serial) {
    co_await WaitForSeconds{delay};
    // A death declared as serial 5, revived (6) and declared again (7) leaves two routines; the
    // first wakes with 5 and quits, so only the second can call Die.
    if (serial != serial_) co_return;  // revived meanwhile
    dying_ = false;
    if (currentHealth <= 0) Die();
    else dead_ = false;  // healed during the delay
}

void DamageHandler::Die() {
    Transform& t = transform();
    detail::PlayClipAt(deathSound, t.position());
    for (const TemplateRef& obj : deathObjects)
        if (obj) obj.Instantiate(t.position(), t.rotation());
    OnDeath();
}

// The base version removes the object; PlayerDamageHandler replaces this, so the player stays in
// the scene and can be Reset.
void DamageHandler::OnDeath() { Destroy(&gameObject()); }

// Polls health so that changes written straight to currentHealth, as DamageInt does, also lead to
// a death or a revival.
void PlayerDamageHandler::Update() {
    if (currentHealth <= 0) {
        if (!deathDeclared()) DeclareDeath();
    } else if (deathDeclared()) {
        Revive();
    }
}

void PlayerDamageHandler::OnDamaged(float amount) {
    if (PlayerEventHandler* e = events()) e->PainFlash(amount);
}

void PlayerDamageHandler::OnDeath() {
    if (PlayerEventHandler* e = events()) e->StartActivity(Activity::Dead);
    if (auto* input = GetComponent<PlayerInput>()) input->allowGameplayInput = false;
}

void PlayerDamageHandler::DamageInt(int amount) { currentHealth -= float(amount); }

// Health is restored before Revive, since Update would declare death again at 0. Dead has to be
// stopped too, because StartActivity refuses other activities while it is on.
void PlayerDamageHandler::Reset() {
    if (currentHealth <= 0) currentHealth = maxHealth;
    Revive();
    if (PlayerEventHandler* e = events()) {
        e->StopActivity(Activity::Dead);
        e->ClearPainFlash();
    }
    if (auto* input = GetComponent<PlayerInput>()) input->allowGameplayInput = true;
}

REGISTER_COMPONENT(DamageHandler, Fields(maxHealth, minDeathDelay, maxDeathDelay, deathSound, deathObjects),
                   Operations(Damage, Kill));
REGISTER_COMPONENT_DERIVED(PlayerDamageHandler, DamageHandler, Operations(DamageInt, Reset));

}  // namespace bw::fps
