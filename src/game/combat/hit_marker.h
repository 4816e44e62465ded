#pragma once
// The hit marker: four strokes around the crosshair that flash when one of the player's shots
// takes health off a target, in a kill colour when the shot killed, and fade out over
// showSeconds of game time.
#include "platform/fps_kit.h"

namespace bw {

class Image;

class HitMarker : public Behaviour {
public:
    Ref<fps::PlayerEventHandler> player;    ///< empty: the battle's player
    Ref<Image> image;                       ///< empty: the Image on this object
    float showSeconds = 0.25f;              ///< how long a hit shows
    float pop = 0.35f;                      ///< extra scale at the moment of the hit
    Color hitColor{1, 1, 1, 1};
    Color killColor{1, 0.25f, 0.2f, 1};

    /// True while a hit shows.
    bool shown() const { return shown_; }

    void LateUpdate() override;

private:
    bool shown_ = false;
};

}  // namespace bw
