#pragma once
// Look_At_Point_CS: the pivot the main camera orbits, on the turret. Its frame looks along its
// own -X (the camera sits on +X and faces it). In third-person view it holds a world
// rotation (0, angY, angZ) that the player's look input turns (yaw) and tilts (roll about
// its Z, which pitches the view); in first-person view it sits at its authored place and the
// input turns its local rotation instead. It acts only while its tank is current and its
// camera is on. When the turret breaks it moves to the body, so the view survives.
#include "platform/scene.h"

namespace bw {
class Camera;
}

namespace Ferrowin::AVK {

class Look_At_Point_CS : public bw::Behaviour {
public:
    float Offset_X = 0;
    float Offset_Y = -1;
    float Offset_Z = 0.75f;
    float Horizontal_Speed = 3;
    float Vertical_Speed = 2;
    bool Invert_Flag = false;

    // Messages.
    /// From the main camera: true for third-person view, false for first-person view.
    void Switch_View(bool thirdPerson);
    void TurretBroken_Linkage();
    void Receive_Current_ID(int id);
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }

    bool Is_Third_Person_View() const { return isThirdPersonView; }
    float Ang_Y() const { return angY; }
    float Ang_Z() const { return angZ; }

    void Start() override;
    void Update() override;

private:
    void Read_Input();
    bw::Vector3 Offset() const { return {Offset_X, Offset_Y, Offset_Z}; }

    bw::Vector3 initialPos{0, 0, 0};
    float angY = 0, angZ = 0;
    bool isThirdPersonView = true;
    float horizontal = 0, vertical = 0;
    float invertNum = 1;
    bw::Ref<bw::Camera> cameraScript;
    bw::Vector2 previousMousePos{0, 0};
    bool isCurrent = false;
    int myID = 0;
    int inputType = 4;
};

}  // namespace Ferrowin::AVK
