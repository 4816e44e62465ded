/*
 * Detects hits by comparing the player's health with the previous frame's, then turns and fades an
 * image to point at the source. The source is stored as a world yaw, so the arrow can be
 * recomputed against the current view in each frame it shows.
 */
#include "game/combat/damage_indicator.h"

#include "platform/loop.h"
#include "platform/ui.h"

#include <cmath>

namespace bw {

float DamageIndicator::ViewYaw(const fps::PlayerEventHandler& p) const {
    const fps::FirstPersonCamera* cam = p.firstPersonCamera();
    const Vector3 f = cam ? cam->transform().forward() : p.transform().forward();
    // Yaw is 0 along +Z and 90 along +X.
    return std::atan2(f.x, f.z) * Mathf::Rad2Deg;
}

void DamageIndicator::LateUpdate() {
    if (!hud) hud = GameObject::FindObjectOfType<fps::Hud>();
    Image* img = image ? image.get() : GetComponent<Image>();
    const fps::Hud* h = hud.get();
    const fps::PlayerEventHandler* p = h ? h->playerEvents() : nullptr;
    const fps::PlayerDamageHandler* health = p ? p->damageHandler() : nullptr;
    if (!img || !health) return;
    // A fall in health is a hit, whoever dealt it; the HUD's flash of the same frame says from where.
    if (lastHealth_ >= 0 && health->currentHealth < lastHealth_ && health->currentHealth > 0) {
        hitTime_ = Time::time();
        // A view at 30 with a flash at 90 stores 120; once the player has turned to 100,
        // direction_ is 20 and the image's z angle is -20.
        sourceYaw_ = ViewYaw(*p) + h->flashDirection();
    }
    lastHealth_ = health->currentHealth;
    const float since = hitTime_ >= 0 ? Time::time() - hitTime_ : -1;
    shown_ = since >= 0 && since < showSeconds && health->currentHealth > 0;
    if (img->enabled() != shown_) img->SetEnabled(shown_);
    if (!shown_) return;
    direction_ = Mathf::DeltaAngle(ViewYaw(*p), sourceYaw_);
    Color c = color;
    // Linear fade: 0.6 s into 1.2 s, an alpha of 0.9 is down to 0.45.
    c.a *= 1 - since / Mathf::Max(showSeconds, 1e-4f);
    img->color = c;
    img->transform().SetLocalEulerAngles({0, 0, -direction_});
}

REGISTER_COMPONENT(DamageIndicator, Fields(hud, image, showSeconds, color));

}  // namespace bw
