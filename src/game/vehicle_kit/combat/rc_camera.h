#pragma once
// RC_Camera_CS: the remote camera, a scene object outside the tanks that watches the current
// tank's body from the nearest of its posts (the children of Position_Pack; the first of
// equally near posts). It is on from the start and Tab toggles it; while on (and the gun
// camera is not full screen) it carries "MainCamera" and the listener, and the tank's main
// camera is off. The battle controller tells it every new current ID; while the current
// tank is missing it looks for it again every frame. Its own Input_Type picks its zoom and
// turn controls; it is never changed by the tanks' settings.
#include "platform/scene.h"

#include <vector>

namespace bw {
class Camera;
class AudioListener;
}  // namespace bw

namespace Ferrowin::AVK {

class Game_Controller_CS;

class RC_Camera_CS : public bw::Behaviour {
public:
    int Input_Type = 4;
    float FOV = 20;
    float Horizontal_Speed = 1;
    float Vertical_Speed = 1;
    float Zoom_Speed = 0.3f;
    float Min_FOV = 1;
    float Max_FOV = 50;
    bw::ObjectRef Position_Pack;

    /// Takes the tank at `id` in the controller's table as its target (nothing when the slot is
    /// empty): the target's cameras hear whether this one is on, and its gun camera tells this
    /// one its mode from now on.
    void Receive_Current_ID(int id);
    /// The gun camera's mode; the rule is re-applied.
    void Change_GunCamera_Mode(int mode);
    /// Flips the on-state (what Tab does) and tells the target's cameras.
    void Toggle();
    /// Field of view + d, kept within Min_FOV..Max_FOV.
    void Zoom(float d);

    bool Is_Enabled() const { return isRcCamEnabled; }
    bw::GameObject* Target() const { return target.get(); }
    const std::vector<bw::Vector3>& Cam_Positions() const { return camPositions; }
    bw::Camera* Rc_Camera() const { return thisCamera.get(); }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Apply_Rule();
    void Tell_Target();
    void Read_Input();
    void Mouse_Input();
    void Stick_Turn(float h, float v);
    void Move_To_Nearest_Post();

    bw::Ref<bw::Camera> thisCamera;
    bw::Ref<bw::AudioListener> thisListener;
    bool isRcCamEnabled = true;
    bw::ObjectRef target;
    int gunCamMode = 0;
    std::vector<bw::Vector3> camPositions;
    float horizontal = 0, vertical = 0;
    bool isTurning = false;
    bw::Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
    bw::Vector2 previousMousePos{0, 0};
};

}  // namespace Ferrowin::AVK
