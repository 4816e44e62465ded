// The input system: one state advance per frame.
#include "engine/input/input_system.h"
#include "engine/input/input_state.h"
#include "engine/input/sdl_input.h"
#include "platform/input.h"

namespace bw {

// Resets the shared input state when the system starts and ends, and applies one batch of queued
// events per input phase in between.
InputSystem::InputSystem() {
    input::Reset();
    input::ForgetPressedUi();
}

InputSystem::~InputSystem() {
    Input::SetPointerCaptured(false);
    CloseSdlGamePads();
    input::Reset();
    input::ForgetPressedUi();
}

// Unscaled time, so key-fed axes still ease while game time is slowed.
void InputSystem::OnInput() { input::BeginFrame(Time::unscaledDeltaTime()); }

void InstallInput(Engine& engine) {
    if (!engine.GetSystem<InputSystem>()) engine.AddSystem<InputSystem>();
}

}  // namespace bw
