#pragma once
// The game's health components: the kit's damage handler with an optional health-bar image
// and the two flags that say what dying means (a wave soldier, a gunship). The player's
// health also takes the integer damage of soldiers' hits.
#include "platform/fps_kit.h"

#include <string>

namespace bw {

class Image;

/// Shows the bar at fill current / maximum after damage, and hides it at 0.01 or below.
void ShowHealthBar(Image* bar, float current, float maximum);

/// Health of soldiers and gunships.
class HealthComponent : public fps::DamageHandler {
public:
    Ref<Image> m_healthBar;       ///< optional; hidden until the first damage
    bool m_isMyAI = false;        ///< a wave soldier
    bool m_isHelicopter = false;  ///< a gunship

    /// A gunship's death sound and effect (its deathSound and first death object): the
    /// gunship's death handling plays them on its own audio source and builds the effect
    /// unrotated for 3 s, so the kit's own death step leaves them to it.
    const std::string& gunshipDeathSound() const { return gunshipDeathSound_; }
    const TemplateRef& gunshipDeathEffect() const { return gunshipDeathEffect_; }

    void Awake() override;
    void OnDamaged(float amount) override;
    /// The game's death handling (enemies/soldier_death.cpp).
    void OnDeath() override;

private:
    std::string gunshipDeathSound_;
    TemplateRef gunshipDeathEffect_;
};

/// The player's health.
class PlayerHealth : public fps::PlayerDamageHandler {
public:
    Ref<Image> m_healthBar;
    bool m_isMyAI = false;
    bool m_isHelicopter = false;

    void OnDamaged(float amount) override;
};

/// Death of a soldier or gunship: defined with the soldiers (enemies/soldier_death.cpp); it
/// hands gunships to HandleGunshipDeath.
void HandleDeath(HealthComponent& health);
/// Death of a gunship (enemies/helicopter.cpp).
void HandleGunshipDeath(HealthComponent& health);

}  // namespace bw
