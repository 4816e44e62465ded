#pragma once
// UI_Canvas_Control_CS: on a canvas; each press of Delete hides or shows the whole canvas.
#include "platform/scene.h"

namespace bw {
class Canvas;
}

namespace Ferrowin::AVK {

class UI_Canvas_Control_CS : public bw::Behaviour {
public:
    /// Flips the canvas between shown and hidden (what Delete does).
    void Toggle();
    bool Is_Enabled() const { return isEnabled; }

    void Start() override;
    void Update() override;

private:
    bw::Ref<bw::Canvas> thisCanvas;
    bool isEnabled = true;
};

}  // namespace Ferrowin::AVK
