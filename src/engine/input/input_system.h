#pragma once
// Engine-internal: the input system's place in the frame.
#include "platform/loop.h"

namespace bw {

/// Applies the queued input events at the start of every frame.
class InputSystem : public EngineSystem {
public:
    InputSystem();
    ~InputSystem() override;
    const char* name() const override { return "input"; }
    void OnInput() override;
};

}  // namespace bw
