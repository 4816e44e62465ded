#pragma once
// Static_Track_CS: a track whose pieces carry no physics while intact. The track parent
// (type 9, a child of the body) turns the spin of one reference wheel per side into a scroll
// rate in [0, 1); every piece blends from its own pose toward the pose of the piece behind it
// by that rate, so one full piece of wheel travel brings every piece back to where it started.
// Anchored pieces (type 1) follow the vertical travel of the road wheel they rest on, dynamic
// pieces (type 2) sit between their neighbours' ends. Pieces move in the parent's local x-z
// plane and turn about its y axis; the left side is positive y.
//
// "Start_Breaking" on a piece turns its side into a chain of rigid bodies on hinges that falls
// off: the side's pieces detach 1 s later and vanish 20 s after that; the other side runs on.
// All animation runs only while the body is rendered (MainBody_Setting_CS::Visible_Flag).
#include "platform/math.h"
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

class MainBody_Setting_CS;

class Static_Track_CS : public bw::Behaviour {
public:
    int Type = 0;
    bw::ObjectRef Front_Transform, Rear_Transform;
    std::string Anchor_Name, Anchor_Parent_Name;
    bw::ObjectRef Anchor_Transform;
    bw::ObjectRef Reference_L, Reference_R;
    std::string Reference_Name_L, Reference_Name_R, Reference_Parent_Name_L, Reference_Parent_Name_R;
    float Length = 0;
    float Radius_Offset = 0;
    float Mass = 30;
    float Reference_Radius_L = 0, Reference_Radius_R = 0;
    float Delta_Ang_L = 0, Delta_Ang_R = 0;

    // Messages.
    void Get_MainScript(bw::ComponentRef script);
    void Start_Breaking();
    void Disable_and_Destroy(bool left);
    /// Timer: the broken piece leaves the tank and goes 20 s later.
    void Detach();

    // Read-outs.
    bool Is_Left() const { return isLeft; }
    float Rate_L() const { return rateL; }
    float Rate_R() const { return rateR; }
    /// Degrees of reference-wheel spin per full piece of travel, per side.
    float Left_Ang_Rate() const { return leftAngRate; }
    float Right_Ang_Rate() const { return rightAngRate; }
    int Pieces_Count() const { return piecesCount; }
    bw::Vector3 Invisible_Pos() const { return invisiblePos; }
    float Invisible_Ang_Y() const { return invisibleAngY; }

    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    void Initial_Settings();
    void Find_Anchor();
    void Parent_Settings();
    bool Visible() const;
    void Piece_Angle();
    void Give_Physics(float mass);

    bw::Transform* thisTransform = nullptr;
    bool isLeft = false;
    float invertValue = 0;
    float rateL = 0, rateR = 0;
    bw::Vector3 invisiblePos{0, 0, 0};
    float invisibleAngY = 0;
    bw::Ref<Static_Track_CS> frontScript, rearScript, parentScript;
    float halfLength = 0;
    bw::Ref<MainBody_Setting_CS> mainScript;
    float initialPosX = 0, anchorInitialPosX = 0;
    float leftPreviousAng = 0, rightPreviousAng = 0;
    float leftAngRate = 0, rightAngRate = 0;
    int piecesCount = 0;
};

/// The x extent of the mesh on `object` (its visible radius for a wheel), or 0 without one.
float Mesh_Radius(const bw::GameObject& object);

}  // namespace Ferrowin::AVK
