#pragma once
// TankHealthUI: on a tank's top object, the tank's health bar and dead mark. The bar is the
// image on the first child of the body's world-space "Canvas"; its fill shows a part's health
// over full health. The dead mark (isDeath) is set by the first counted break of any part and
// cleared by a respawn; the game's weapons leave a tank alone while it is set. While the tank
// is dead the canvas's "Dead_Mark" child shows. The canvas turns to face the main camera.
#include "platform/scene.h"
#include "platform/ui.h"

namespace bw {

class TankHealthUI : public Behaviour {
public:
    bool isDeath = false;
    Ref<Image> m_healthImage;   ///< the bar's fill image; found below the body when unset

    /// Shows the bar with fill now / start (clamped to 0..1).
    void ChangeImage(float now, float start);
    /// Sets or clears the dead mark (and shows or hides the canvas's dead sign).
    void SetDeath(bool dead);
    /// Takes the bar of the tank's current body (after a respawn the body is new).
    void Find_Bar();
    /// The fill the bar shows (1 without a bar).
    float Fill() const;

    void Start() override;
    void LateUpdate() override;

private:
    GameObject* Canvas_Object() const;
};

}  // namespace bw
