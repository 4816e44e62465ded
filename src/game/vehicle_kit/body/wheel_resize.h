#pragma once
// Wheel_Resize_CS: a wheel starts at ScaleDown_Size and grows (or shrinks) to full size by
// Return_Speed per frame (per frame, not per second), then removes itself.
#include "platform/scene.h"

namespace Ferrowin::AVK {

class Wheel_Resize_CS : public bw::Behaviour {
public:
    float ScaleDown_Size = 0.5f;  ///< starting uniform scale
    float Return_Speed = 0.05f;   ///< scale change per frame

    bool Is_Small() const { return isSmall; }

    void Start() override;
    void Update() override;

private:
    bool isSmall = false;
    float size = 1;
};

}  // namespace Ferrowin::AVK
