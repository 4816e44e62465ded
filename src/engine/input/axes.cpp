// The named axes and buttons (the classic desktop bindings plus an SDL game pad).
#include "engine/input/axes.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace bw::input {
namespace {

// Builds the table of named axes and buttons and answers lookups against it. Build fills it
// through one small helper per kind of binding, turning key names into indices on the way, and
// Axes() keeps the result for the rest of the run. An entry's position is its identity: the input
// state arrays and the injected events use it as their index. A pad or mouse feed that an entry
// lacks is marked -1.
std::vector<int> KeysOf(std::initializer_list<const char*> names) {
    std::vector<int> out;
    for (const char* n : names) out.push_back(KeyIndex(n));
    return out;
}

AxisDef Stick(const char* name, std::initializer_list<const char*> neg, std::initializer_list<const char*> pos,
              int padAxis, bool invert, int padNeg = -1, int padPos = -1) {
    AxisDef d;
    d.name = name;
    d.negativeKeys = KeysOf(neg);
    d.positiveKeys = KeysOf(pos);
    d.padAxis = padAxis;
    d.invertPad = invert;
    d.padNegative = padNeg;
    d.padPositive = padPos;
    return d;
}

AxisDef Press(const char* name, std::initializer_list<const char*> keys, int mouseButton, int padButton) {
    AxisDef d;
    d.name = name;
    d.positiveKeys = KeysOf(keys);
    d.mouseButton = mouseButton;
    d.padPositive = padButton;
    d.sensitivity = d.gravity = 1000;  // digital: effectively instant
    return d;
}

// Pass -1 for the feed that is not used: the trigger entries give an axis, the shoulder entries a
// button.
AxisDef Pad(const char* name, int padAxis, int padButton) {
    AxisDef d;
    d.name = name;
    d.padAxis = padAxis;
    d.padPositive = padButton;
    return d;
}

AxisDef Mouse(const char* name, AxisSource source) {
    AxisDef d;
    d.name = name;
    // Any source other than Keys makes GetAxis read the mouse instead of the smoothed key value.
    d.source = source;
    return d;
}

std::vector<AxisDef> Build() {
    return {
        Stick("Horizontal", {"left", "a"}, {"right", "d"}, PadLeftX, false, PadLeft, PadRight),
        Stick("Vertical", {"down", "s"}, {"up", "w"}, PadLeftY, true, PadDown, PadUp),
        Stick("Horizontal2", {"j"}, {"l"}, PadRightX, false),
        Stick("Vertical2", {"k"}, {"i"}, PadRightY, true),
        Press("Fire1", {"left ctrl"}, 0, PadA),
        Press("Fire2", {"left alt"}, 1, PadB),
        Press("Fire3", {"left shift"}, 2, PadX),
        Press("Jump", {"space"}, -1, PadY),
        Pad("L_Trigger", PadTriggerLeft, -1),
        Pad("R_Trigger", PadTriggerRight, -1),
        Pad("L_Button", -1, PadLeftShoulder),
        Pad("R_Button", -1, PadRightShoulder),
        Mouse("Mouse X", AxisSource::MouseX),
        Mouse("Mouse Y", AxisSource::MouseY),
        Mouse("Mouse ScrollWheel", AxisSource::Wheel),
    };
}

}  // namespace

const std::vector<AxisDef>& Axes() {
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static const std::vector<AxisDef> axes = Build();
    return axes;
}

// The match is exact, including case and spaces. Callers must test for -1 before indexing with the
// result.
int AxisIndex(std::string_view name) {
    const auto& a = Axes();
    for (size_t i = 0; i < a.size(); ++i)
        if (name == a[i].name) return int(i);
    return -1;
}
int AxisCount() { return int(Axes().size()); }
std::string_view AxisName(int index) { return Axes()[size_t(index)].name; }

}  // namespace bw::input
