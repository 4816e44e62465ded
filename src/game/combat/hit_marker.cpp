/*
 * Each late update compares the player's last hit time with the clock and derives visibility,
 * colour, fade and scale from that age alone, so a new hit restarts the flash.
 */
#include "game/combat/hit_marker.h"

#include "game/combat/use_input.h"
#include "platform/loop.h"
#include "platform/ui.h"

namespace bw {

void HitMarker::LateUpdate() {
    if (!player) player = FindBattlePlayer();
    Image* img = image ? image.get() : GetComponent<Image>();
    if (!img) return;
    const fps::PlayerEventHandler* p = player.get();
    // -1 stands for no player or no hit yet.
    const float since = p && p->lastHitTime() >= 0 ? Time::time() - p->lastHitTime() : -1;
    shown_ = since >= 0 && since < showSeconds;
    if (img->enabled() != shown_) img->SetEnabled(shown_);
    if (!shown_) return;
    // A hit 0.1 s old with showSeconds 0.25 leaves 0.6, so a pop of 0.35 gives scale 1.21.
    const float left = 1 - since / Mathf::Max(showSeconds, 1e-4f);
    Color c = p->lastKillTime() == p->lastHitTime() ? killColor : hitColor;
    c.a *= left;
    img->color = c;
    const float s = 1 + pop * left;
    img->transform().SetLocalScale({s, s, 1});
}

REGISTER_COMPONENT(HitMarker, Fields(player, image, showSeconds, pop, hitColor, killColor));

}  // namespace bw
