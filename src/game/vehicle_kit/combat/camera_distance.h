#pragma once
// Camera_Distance_CS: the tank's main camera, a child of the look-at point on the turret. It
// orbits with the look-at point in third-person view and is pulled in and out along its own
// forward axis (0.5 m per frame); at Min_Distance it drops into first-person view at the
// point itself, and coming back out it jumps 3 m back into third-person view. It sends
// "Switch_View" (true: third person) to its parent at each change.
//
// It acts only while its tank is current (its ID equals the battle controller's current ID;
// ID 0 never is). While current it is on, with its listener, and tagged "MainCamera" unless
// the gun camera fills the screen (mode 2) or the remote camera is on; then it is off,
// listener off, "Untagged". Losing current status switches camera and listener off.
#include "platform/scene.h"

namespace bw {
class Camera;
class AudioListener;
}  // namespace bw

namespace Ferrowin::AVK {

class Camera_Distance_CS : public bw::Behaviour {
public:
    float FPV_FOV = 50;
    float TPV_FOV = 30;
    float Clipping_Planes_Near = 0.05f;
    float Min_Distance = 1;
    float Max_Distance = 30;

    /// Travel of one frame of key, button or scroll zoom, metres.
    static constexpr float Step = 0.5f;

    // Messages.
    /// The remote camera was switched on or off.
    void Switch_Camera(bool rcOn);
    void Receive_Current_ID(int id);
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    /// The gun camera's mode (0 off, 1 inset, 2 full screen); the rule is re-applied when current.
    void Change_GunCamera_Mode(int mode);

    /// Moves in by `rate` metres (switching to first-person view at Min_Distance).
    void Zoom_In(float rate);
    /// Moves out by `rate` metres (coming out of first-person view 3 m further).
    void Zoom_Out(float rate);

    bool Is_TPV() const { return isTPV; }
    bool Is_Current() const { return isCurrent; }
    int Gun_Camera_Mode() const { return gunCamMode; }
    bool Rc_Camera_Enabled() const { return isRcCamEnabled; }
    bw::Camera* Main_Camera() const { return thisCamera.get(); }

    void Awake() override;
    void Update() override;

private:
    void Apply_Rule();
    void Mouse_Input();
    void Reset_Travel() { currentDistance = targetDistance = 0; }
    float Distance_To_Parent() const;

    bw::Ref<bw::Camera> thisCamera;
    bw::Ref<bw::AudioListener> thisListener;
    bw::ObjectRef parentObject;
    float currentDistance = 0, targetDistance = 0;
    bool isTPV = true;
    int gunCamMode = 0;
    bool isRcCamEnabled = false;
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

/// Whether a tank-mounted camera's tank is current: its own ID is the current ID. ID 0 (not
/// operable, as the battle's spawned tanks are) is never current.
inline bool Is_Current_Tank(int currentID, int myID) { return myID != 0 && currentID == myID; }

/// Switches a kit camera and its listener on or off and tags its object: "MainCamera" when
/// `tagged`, else "Untagged". The listener's master volume is never touched (a muted game
/// stays muted whichever camera hears for it).
void Set_Camera_State(bw::Camera* camera, bw::AudioListener* listener, bool cameraOn, bool listenerOn, bool tagged);
/// Switches a kit camera and its listener off, keeping its tag.
void Switch_Off(bw::Camera* camera, bw::AudioListener* listener);
/// The camera and listener of a kit camera's object, each added when missing; both start off.
void Take_Camera_Parts(bw::Component& self, bw::Ref<bw::Camera>& camera, bw::Ref<bw::AudioListener>& listener);

}  // namespace Ferrowin::AVK
