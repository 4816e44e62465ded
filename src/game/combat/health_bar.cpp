/*
 * Damage callbacks pass current and maximum health to one shared function that fills, shows or
 * hides the bar. A helicopter's Awake moves its death sound and first effect into private copies
 * before any death is handled.
 */
#include "game/combat/health_bar.h"

#include "platform/ui.h"

namespace bw {

void ShowHealthBar(Image* bar, float current, float maximum) {
    // Full health leaves the bar as it is, neither shown nor hidden.
    if (!bar || current >= maximum) return;
    GameObject& o = bar->gameObject();
    o.SetActive(true);
    // 25 health of 100 fills 0.25.
    bar->fillAmount = maximum > 0 ? current / maximum : 0;
    if (current <= 0.01f) o.SetActive(false);
}

void HealthComponent::Awake() {
    fps::DamageHandler::Awake();
    if (!m_isHelicopter) return;
    // Both copies must be taken before the base handler's fields are cleared below.
    gunshipDeathSound_ = deathSound;
    if (!deathObjects.empty()) gunshipDeathEffect_ = deathObjects.front();
    deathSound.clear();
    deathObjects.clear();
}

void HealthComponent::OnDamaged(float) { ShowHealthBar(m_healthBar.get(), currentHealth, maxHealth); }

void HealthComponent::OnDeath() { HandleDeath(*this); }

void PlayerHealth::OnDamaged(float amount) {
    fps::PlayerDamageHandler::OnDamaged(amount);
    ShowHealthBar(m_healthBar.get(), currentHealth, maxHealth);
}

REGISTER_COMPONENT_DERIVED(HealthComponent, fps::DamageHandler, Fields(m_healthBar, m_isMyAI, m_isHelicopter));
REGISTER_COMPONENT_DERIVED(PlayerHealth, fps::PlayerDamageHandler, Fields(m_healthBar, m_isMyAI, m_isHelicopter));

}  // namespace bw
