// The HUD: health and ammunition texts, the pain flash and the game-over step.
#include "kit_internal.h"
#include "platform/ui.h"

#include <string>

namespace bw::fps {

// An assigned player wins. Otherwise the scene is searched until one is found, and again if the
// cached one goes away.
PlayerEventHandler* Hud::playerEvents() const {
    if (player) return player.get();
    if (!found_) found_ = detail::FindScenePlayer();
    return found_.get();
}

void Hud::Start() {
    if (PlayerEventHandler* p = playerEvents()) p->BindHud(this);
}

void Hud::Update() {
    PlayerEventHandler* p = playerEvents();
    if (p) p->BindHud(this);  // a player that came after this HUD started
    // Health above 0 re-arms the game-over step, so a player who is reset and dies again triggers
    // it again.
    if (PlayerDamageHandler* h = p ? p->damageHandler() : nullptr; h && h->currentHealth > 0) handled_ = false;
    // painFade is strength lost per second: at 2, a full flash is gone in half a second.
    flash_ = Mathf::Max(0.0f, flash_ - painFade * Time::deltaTime());
    if (Image* img = painImage.get()) {
        Color c = painColor;
        // The flash scales the colour's own alpha: 0.5 at strength 0.4 draws at 0.2.
        c.a *= flash_;
        img->color = c;
        if (img->enabled() != (flash_ > 0)) img->SetEnabled(flash_ > 0);
    }
    ShowTexts();
    GameStep();
}

void Hud::ShowTexts() {
    PlayerEventHandler* p = playerEvents();
    if (!p) return;
    if (Text* t = healthText.get())
        if (PlayerDamageHandler* h = p->damageHandler()) {
            // Rounded up so that a living player never reads 0: 0.3 shows as 1. Health below 0
            // shows as 0.
            std::string s = std::to_string(Mathf::Max(0, Mathf::CeilToInt(h->currentHealth)));
            if (t->text != s) t->SetText(s);
        }
    if (Text* t = ammoText.get()) {
        std::string s;
        if (WeaponShooter* w = p->CurrentShooter()) {
            s = std::to_string(w->ammoCount());
            // A negative spareRounds leaves only the loaded count on show. Without a shooter the
            // text is cleared.
            if (w->spareRounds >= 0) s += "/" + std::to_string(w->spareRounds);
        }
        if (t->text != s) t->SetText(s);
    }
}

void Hud::Flash(float amount, ObjectRef source, DamageType type) {
    // Hits add up to a ceiling of 1: with painPerDamage 0.02, 25 damage adds 0.5, so 0.7 becomes
    // 1. Negative amounts add nothing.
    flash_ = Mathf::Clamp01(flash_ + Mathf::Max(0.0f, amount) * painPerDamage);
    flashType_ = type;
    // Stays 0 when the source or the player is unknown.
    flashDirection_ = 0;
    PlayerEventHandler* p = playerEvents();
    if (!source || !p) return;
    Transform* view = p->firstPersonCamera() ? &p->firstPersonCamera()->transform() : &p->transform();
    Vector3 to = source->transform().position() - view->position();
    Vector3 ahead = view->forward();
    // Height is dropped from both vectors so the angle is purely horizontal. A source straight
    // above, or a view straight up or down, leaves almost no length to measure, and the direction
    // stays 0.
    to.y = 0;
    ahead.y = 0;
    if (to.sqrMagnitude() > 1e-8f && ahead.sqrMagnitude() > 1e-8f)
        flashDirection_ = Vector3::SignedAngle(ahead, to, Vector3::up());
}

bool Hud::GameOverDue() const {
    PlayerEventHandler* p = playerEvents();
    PlayerDamageHandler* h = p ? p->damageHandler() : nullptr;
    if (!h || h->currentHealth > 0 || handled_) return false;
    // A game-over object that is already active counts as done, whoever switched it on.
    return !(gameOverObject && gameOverObject->activeSelf());
}

void Hud::GameStep() {
    if (!GameOverDue()) return;
    handled_ = true;
    OnGameOver();
}

void Hud::OnGameOver() {
    // Set here as well as in GameStep, so a direct call also counts as the step and is not
    // repeated by the next Update.
    handled_ = true;
    if (gameOverObject) gameOverObject->SetActive(true);
}

REGISTER_COMPONENT(Hud, Fields(player, healthText, ammoText, gameOverObject, painImage, painColor, painPerDamage,
                               painFade));

}  // namespace bw::fps
