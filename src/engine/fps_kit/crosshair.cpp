// The crosshair: hides while zoomed (when asked to) and while dead, swaps its texture.
#include "kit_internal.h"
#include "platform/ui.h"

namespace bw::fps {

void Crosshair::LateUpdate() {
    if (!player && !found_) found_ = detail::FindScenePlayer();
    PlayerEventHandler* p = player ? player.get() : found_.get();
    bool zoomed = p && p->IsActive(Activity::Zoom);
    bool dead = p && p->IsActive(Activity::Dead);
    shown_ = !dead && !(hideWhileZoomed && zoomed);
    Image* img = image ? image.get() : GetComponent<Image>();
    if (!img) return;
    if (img->enabled() != shown_) img->SetEnabled(shown_);
    if (!texture.empty() && img->sprite != texture) img->sprite = texture;
}

REGISTER_COMPONENT(Crosshair, Fields(player, image, texture, hideWhileZoomed));

}  // namespace bw::fps
