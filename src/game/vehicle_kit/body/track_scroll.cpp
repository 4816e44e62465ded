/*
 * Turns the spin of a reference wheel into a texture offset on a track mesh. Start settles the
 * material, the side and the starting angle, then announces the component to its parent object;
 * Update adds up the changes of angle. The body reference arrives by message, or Start looks it
 * up.
 */
#include "game/vehicle_kit/body/track_scroll.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/messages.h"
#include "platform/system.h"

namespace Ferrowin::AVK {

using namespace bw;

void Track_Scroll_CS::Get_MainScript(ComponentRef script) {
    mainScript = Ref<MainBody_Setting_CS>(dynamic_cast<MainBody_Setting_CS*>(script.get()));
}

void Track_Scroll_CS::Start() {
    if (!mainScript) mainScript = GetComponentInParent<MainBody_Setting_CS>(true);  // woken after the body
    if (Renderer* renderer = GetComponent<Renderer>()) thisMaterial = renderer->material();
    if (!Reference_Wheel) {
        Log::Warning("Reference Wheel is not assigned in " + gameObject().name());
        Destroy(this);
        return;
    }
    const Transform* wheel = Reference_Wheel.transform();
    direction = wheel->localPosition().y <= 0 ? Side_Right : Side_Left;
    previousAng = wheel->localEulerAngles().y;
    if (Transform* parent = transform().parent()) Deliver(parent->gameObject(), Msg::Get_Track_Scroll, ComponentRef(this));
}

void Track_Scroll_CS::Update() {
    if (!mainScript || !mainScript->Visible_Flag || !Reference_Wheel) return;
    const float current = Reference_Wheel.transform()->localEulerAngles().y;
    // DeltaAngle takes the short way round, so the wrap at 360 causes no jump: from 350 to 10
    // degrees it gives -20, which at 0.0005 shifts the offset by -0.01.
    offsetX += Mathf::DeltaAngle(current, previousAng) * Scroll_Rate;
    previousAng = current;
    if (thisMaterial) thisMaterial->SetTextureOffset(Tex_Name, {offsetX, 0});
}

void Track_Scroll_CS::TrackBroken_Linkage(int side) {
    if (side == direction) Destroy(&gameObject());
}

REGISTER_COMPONENT(Track_Scroll_CS, Fields(Reference_Wheel, Scroll_Rate, Tex_Name),
                   Operations(Get_MainScript, TrackBroken_Linkage));

}  // namespace Ferrowin::AVK
