#pragma once
// The damage-direction cue: when the player loses health, an arc around the crosshair points
// toward where the hit came from (the HUD's flash direction) and keeps pointing there as the
// player turns, fading out over showSeconds of game time.
#include "platform/fps_kit.h"

namespace bw {

class Image;

class DamageIndicator : public Behaviour {
public:
    Ref<fps::Hud> hud;                      ///< empty: the HUD found in the scene
    Ref<Image> image;                       ///< empty: the Image on this object (turned about its pivot)
    float showSeconds = 1.2f;               ///< how long a hit shows
    Color color{0.95f, 0.12f, 0.1f, 0.9f};  ///< at the moment of the hit

    /// True while a hit shows.
    bool shown() const { return shown_; }
    /// Degrees from the view's forward to the hit's source now (0 ahead, + to the right).
    float direction() const { return direction_; }

    void LateUpdate() override;

private:
    float ViewYaw(const fps::PlayerEventHandler& p) const;
    bool shown_ = false;
    float lastHealth_ = -1;
    float hitTime_ = -1;
    float sourceYaw_ = 0;  // world yaw toward the source at the hit
    float direction_ = 0;
};

}  // namespace bw
