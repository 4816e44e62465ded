#pragma once
// Engine-internal: the named axes and buttons and what feeds them.
#include "engine/input/input_state.h"

#include <vector>

namespace bw::input {

enum class AxisSource : uint8_t { Keys, MouseX, MouseY, Wheel };

struct AxisDef {
    const char* name = "";
    AxisSource source = AxisSource::Keys;
    std::vector<int> negativeKeys, positiveKeys;  // key indices
    int mouseButton = -1;
    int padAxis = -1;
    bool invertPad = false;     // SDL's stick y grows downwards
    int padNegative = -1, padPositive = -1;       // pad buttons (d-pad or face buttons)
    float sensitivity = 3, gravity = 3;
    bool snap = true;
};

const std::vector<AxisDef>& Axes();

constexpr float kPadDeadZone = 0.19f;

}  // namespace bw::input
