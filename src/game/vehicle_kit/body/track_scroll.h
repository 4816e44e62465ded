#pragma once
// Track_Scroll_CS: one track mesh per side whose texture scrolls with the spin of its
// reference wheel (only while the body is rendered); the mesh goes when its side breaks.
#include "platform/math.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

class MainBody_Setting_CS;

class Track_Scroll_CS : public bw::Behaviour {
public:
    bw::ObjectRef Reference_Wheel;
    float Scroll_Rate = 0.0005f;
    std::string Tex_Name = "_MainTex";

    // Messages.
    void Get_MainScript(bw::ComponentRef script);
    void TrackBroken_Linkage(int side);

    /// 1 for the right side (reference wheel's local y at or below 0), else 0.
    int Direction() const { return direction; }
    float Offset_X() const { return offsetX; }

    void Start() override;
    void Update() override;

private:
    bw::MaterialPtr thisMaterial;
    int direction = 0;
    float previousAng = 0;
    float offsetX = 0;
    bw::Ref<MainBody_Setting_CS> mainScript;
};

}  // namespace Ferrowin::AVK
