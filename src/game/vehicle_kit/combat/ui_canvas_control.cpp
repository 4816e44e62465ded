/*
 * Flips a remembered on/off flag on a key press and writes it to the canvas; the flag starts from
 * the canvas's own setting, so the first press inverts what was authored.
 */
#include "game/vehicle_kit/combat/ui_canvas_control.h"

#include "platform/input.h"
#include "platform/ui.h"

namespace Ferrowin::AVK {

using namespace bw;

void UI_Canvas_Control_CS::Start() {
    thisCanvas = GetComponent<Canvas>();
    if (Canvas* canvas = thisCanvas.get()) isEnabled = canvas->enabled();
}

void UI_Canvas_Control_CS::Toggle() {
    isEnabled = !isEnabled;
    if (Canvas* canvas = thisCanvas.get()) canvas->SetEnabled(isEnabled);
}

void UI_Canvas_Control_CS::Update() {
    if (Input::GetKeyDown("delete")) Toggle();
}

REGISTER_COMPONENT(UI_Canvas_Control_CS, Operations(Toggle));

}  // namespace Ferrowin::AVK
