/*
 * Switches one camera between three views and keeps the sight image and the other cameras in step
 * with it. Key presses and Switch_Mode end in Apply_Mode, which sets up the camera for the mode,
 * shows or hides the sight, and passes the mode to the main and remote cameras. The mode outlives
 * a loss of current status, so the same view returns with the tank. Awake needs a main camera,
 * either given or found in the tank; without one the component removes itself.
 */
#include "game/vehicle_kit/combat/gun_camera.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/combat/camera_distance.h"
#include "game/vehicle_kit/combat/rc_camera.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace Ferrowin::AVK {

using namespace bw;

void Gun_Camera_CS::Awake() {
    Take_Camera_Parts(*this, thisCamera, thisListener);
    gameObject().SetTag("Untagged");
    thisCamera->depth = 1;
    if (!MainCamera_Script) {
        auto* body = GetComponentInParent<MainBody_Setting_CS>(true);
        GameObject& top = body ? body->gameObject() : transform().root()->gameObject();
        MainCamera_Script = top.GetComponentInChildren<Camera_Distance_CS>(true);
    }
    if (!MainCamera_Script) {
        Log::Info("Gun_Camera cannont find the 'Main Camera'.");
        Destroy(this);
        return;
    }
}

void Gun_Camera_CS::Start() {
    // The sight is a scene object: found once the whole scene exists.
    if (Reticle_Name.empty() || reticleImage) return;
    GameObject* reticle = GameObject::Find(Reticle_Name);
    reticleImage = reticle ? reticle->GetComponent<Image>() : nullptr;
    // Only a warning: every use of the sight tests for null, so the camera works without one.
    if (!reticleImage) Log::Warning(Reticle_Name + " cannot be found in the scene.");
}

int Gun_Camera_CS::Get_RC_Camera_Object(RC_Camera_CS* rcCamera) {
    rcCameraScript = rcCamera;
    return mode;
}

void Gun_Camera_CS::Receive_Current_ID(int id) {
    // Only a tank that was current hides the sight, since the image is found by name and another
    // tank may be using it.
    const bool was = isCurrent;
    isCurrent = Is_Current_Tank(id, myID);
    if (isCurrent) {
        Apply_Mode();
    } else if (was) {
        Switch_Off(thisCamera.get(), thisListener.get());
        Show_Reticle(false);
    }
}

void Gun_Camera_CS::Show_Reticle(bool on) {
    if (Image* image = reticleImage.get()) image->SetEnabled(on);
}

void Gun_Camera_CS::Switch_Mode(int newMode) {
    mode = newMode;
    Apply_Mode();
}

void Gun_Camera_CS::Apply_Mode() {
    Camera* camera = thisCamera.get();
    if (!camera) return;
    RectTransform* sight = reticleImage ? reticleImage->rectTransform() : nullptr;
    switch (mode) {
        case 2:
            camera->rect = Rect{0, 0, 1, 1};
            Set_Camera_State(camera, thisListener.get(), true, true, true);
            // Undoes the scale and shift that the inset may have left on the sight.
            if (sight) {
                sight->transform().SetLocalScale({1, 1, 1});
                sight->anchoredPosition = {0, 0};
            }
            reticleEnabled = true;
            break;
        case 1: {
            camera->rect = Rect{0, 0, Small_Width, Small_Height};
            Set_Camera_State(camera, thisListener.get(), true, false, false);
            if (sight) {
                // The sight shrinks into the inset and sits at its centre.
                const Rect r = sight->rect();
                sight->transform().SetLocalScale({Small_Width, Small_Height, 1});
                // For a sight 1000 wide with a centred pivot and a Small_Width of 0.4, the shift
                // is 200 - 500 = -300: its centre moves from 500 to 200, the middle of an inset
                // 400 wide.
                sight->anchoredPosition = {r.width * Small_Width * 0.5f - r.width * 0.5f,
                                           r.height * Small_Height * 0.5f - r.height * 0.5f};
            }
            reticleEnabled = true;
            break;
        }
        default:
            Set_Camera_State(camera, thisListener.get(), false, false, false);
            reticleEnabled = false;
            break;
    }
    Show_Reticle(reticleEnabled);
    // Sent on every pass, so a tank that becomes current again also brings these cameras in line
    // with its remembered mode.
    if (Camera_Distance_CS* main = MainCamera_Script.get()) main->Change_GunCamera_Mode(mode);
    if (RC_Camera_CS* rc = rcCameraScript.get()) rc->Change_GunCamera_Mode(mode);
}

void Gun_Camera_CS::Zoom(float value) {
    Camera* camera = thisCamera.get();
    if (!camera || value == 0) return;
    // Only the sign of the value counts. From 50, zooming in gives 45 and then 40.5; zooming out
    // at 50 would give 55 and is held at 50.
    camera->fieldOfView = Mathf::Clamp(camera->fieldOfView * (value > 0 ? 0.9f : 1.1f), Min_FOV, Max_FOV);
}

void Gun_Camera_CS::Tilt(float value) {
    if (value == 0) return;
    angleX = Mathf::Clamp(angleX - value, 0.0f, 90.0f);
    transform().SetLocalRotation(Quaternion::Euler({angleX, 0, 0}));
}

void Gun_Camera_CS::Aim(float horizontal, float vertical) {
    zoomAxis = horizontal;
    // A full axis of 1 tilts by 0.05 degrees a call, about 3 degrees over 60 frames.
    angleAxis = vertical * 0.05f;
    Zoom(zoomAxis);
    Tilt(angleAxis);
}

void Gun_Camera_CS::Read_Input() {
    const bool aiming = mode == 1 || mode == 2;
    switch (inputType) {
        case Input_KeyBoard:
            if (Input::GetKeyDown("r")) return Cycle_Mode();
            if (aiming && Input::GetKey("f")) Aim(Input::GetAxisRaw("Horizontal"), Input::GetAxisRaw("Vertical"));
            return;
        case Input_Stick:
        case Input_Trigger:
        case Input_Stick_Trigger:
            if (Input::GetButtonDown("Fire2")) return Cycle_Mode();
            if (aiming && Input::GetButton("Jump")) Aim(Input::GetAxis("Horizontal"), Input::GetAxis("Vertical"));
            return;
        case Input_Mouse:
        case Input_Mouse_Easy:
        case Input_AI:
            if (Input::GetKeyDown("r")) return Cycle_Mode();
            if (Input::GetMouseButtonDown(1) && mode == 2) return Switch_Mode(0);
            // Look_At_Point_CS turns its view by dragging with the right button, so the wheel is
            // ignored while that button is held.
            if (aiming && !Input::GetMouseButton(1)) {
                const float wheel = Input::mouseScrollDelta().y;
                if (Input::GetKey("f")) Tilt(wheel);
                else Zoom(wheel);
            }
            return;
        default: return;
    }
}

void Gun_Camera_CS::Update() {
    if (!isCurrent) return;
    Read_Input();
    // Repeated each frame because another tank losing its current status may hide a shared sight
    // just after Apply_Mode has shown it.
    Show_Reticle(reticleEnabled);
}

void Gun_Camera_CS::TurretBroken_Linkage() {
    if (Camera_Distance_CS* main = MainCamera_Script.get()) main->Change_GunCamera_Mode(0);
    if (isCurrent) {
        // The sight is a scene object that is not destroyed with this camera, so it has to be
        // hidden before the camera goes.
        Show_Reticle(false);
        if (RC_Camera_CS* rc = rcCameraScript.get()) rc->Change_GunCamera_Mode(0);
    }
    Destroy(&gameObject());
}

REGISTER_COMPONENT(Gun_Camera_CS, Fields(MainCamera_Script, Reticle_Name, Small_Width, Small_Height),
                   Operations(Receive_Current_ID, TurretBroken_Linkage, Set_Input_Type, Set_Tank_ID));

}  // namespace Ferrowin::AVK
