#pragma once
// Gun_Camera_CS: the gunner's view, a camera below the turret base. Its mode cycles off (0) ->
// inset (1, drawn over the main camera in the bottom-left Small_Width x Small_Height of the
// screen, without the listener) -> full screen (2, tagged "MainCamera" with the listener, the
// main and remote cameras off). In modes 1 and 2 the player zooms (field of view x0.9 or
// x1.1, kept within 0.1..50 degrees) and tilts it down (0..90 degrees). A scene image named
// Reticle_Name is the gun sight: shown full size in mode 2, scaled into the inset in mode 1,
// hidden in mode 0. It acts only while its tank is current.
#include "platform/scene.h"

#include <string>

namespace bw {
class Camera;
class AudioListener;
class Image;
}  // namespace bw

namespace Ferrowin::AVK {

class Camera_Distance_CS;
class RC_Camera_CS;

class Gun_Camera_CS : public bw::Behaviour {
public:
    bw::Ref<Camera_Distance_CS> MainCamera_Script;
    std::string Reticle_Name = "Reticle";
    float Small_Width = 0.4f;
    float Small_Height = 0.4f;

    static constexpr float Min_FOV = 0.1f;
    static constexpr float Max_FOV = 50;

    // Messages.
    void Receive_Current_ID(int id);
    void TurretBroken_Linkage();
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    /// Stores the remote camera (told of every mode change from now on); returns the mode.
    int Get_RC_Camera_Object(RC_Camera_CS* rcCamera);

    /// Sets the mode (0 off, 1 inset, 2 full screen) and applies it, telling the main and
    /// remote cameras.
    void Switch_Mode(int newMode);
    /// The next mode: 0 -> 1 -> 2 -> 0.
    void Cycle_Mode() { Switch_Mode((mode + 1) % 3); }
    /// A positive value zooms in (x0.9), a negative one out (x1.1); clamped to 0.1..50.
    void Zoom(float value);
    /// Tilts down by -value degrees, kept within 0..90.
    void Tilt(float value);

    int Mode() const { return mode; }
    bool Is_Current() const { return isCurrent; }
    float Angle_X() const { return angleX; }
    bw::Camera* Gun_Camera() const { return thisCamera.get(); }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Apply_Mode();
    void Show_Reticle(bool on);
    void Read_Input();
    /// Held aim: the horizontal axis zooms, the vertical one tilts (x 0.05 degrees).
    void Aim(float horizontal, float vertical);

    int mode = 0;
    bw::Ref<bw::Camera> thisCamera;
    bw::Ref<bw::AudioListener> thisListener;
    bw::Ref<bw::Image> reticleImage;
    bool reticleEnabled = false;
    float angleX = 0;
    float zoomAxis = 0, angleAxis = 0;
    bw::Ref<RC_Camera_CS> rcCameraScript;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace Ferrowin::AVK
