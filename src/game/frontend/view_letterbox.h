#pragma once
// Keeps the battle view landscape on narrow screens: when the screen is narrower than
// minAspect (portrait phones), the cameras draw in a band of that aspect across the full
// width, with bars above and below where the screens' controls sit. The band is placed so
// that its aimY height falls at the same height of the screen, where the crosshair is.
#include "platform/scene.h"

#include <vector>

namespace bw {

class Camera;

class ViewLetterbox : public Behaviour {
public:
    std::vector<Ref<Camera>> cameras;  ///< the views kept landscape
    float minAspect = 4.0f / 3.0f;     ///< width / height below which the band applies
    float aimY = 0.485f;               ///< viewport height of the crosshair

    /// The viewport (fractions of the screen) for a screen of width x height pixels.
    static Rect Band(int width, int height, float minAspect, float aimY);

    void LateUpdate() override;
};

}  // namespace bw
