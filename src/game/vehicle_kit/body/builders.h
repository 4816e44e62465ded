#pragma once
// The builder components: authoring parameters of wheel sets, suspensions, swing balls and
// track belts, from which the tank generator (tools/tanks) lays out the objects, bodies,
// colliders and joints of a tank template. The templates keep them as the record of how the
// tank was built; when the game runs each removes itself on creation, except a track belt held
// for static-track recording (Static_Flag), which pins its hull while the belt settles.
//
// Mesh fields name a generated shape, material fields are material descriptions; meanings of
// the purely geometric parameters are the generator's (tools/tanks/build_tanks.py).
#include "platform/math.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

/// Builders that only record their parameters: they remove themselves on creation.
class Builder_Record : public bw::Behaviour {
public:
    void Awake() override { bw::Destroy(this); }
};

/// Sprocket and idler wheels share their fields.
class End_Wheel_Builder : public Builder_Record {
public:
    bool Static_Flag = false;
    float Radius_Offset = 0;
    bool Invisible_Physics_Wheel = false;
    bool Arm_Flag = false;
    float Arm_Distance = 0, Arm_Length = 0, Arm_Angle = 0;
    std::string Arm_L_Mesh, Arm_R_Mesh;
    bw::Material Arm_L_Material, Arm_R_Material;
    float Wheel_Distance = 2.7f, Wheel_Mass = 30, Wheel_Radius = 0;
    bw::PhysicMaterial Collider_Material;
    std::string Wheel_Mesh;
    bw::Material Wheel_Material;
    std::string Collider_Mesh, Collider_Mesh_Sub;
    bool Drive_Wheel = true, Wheel_Resize = true;
    float ScaleDown_Size = 0.7f, Return_Speed = 0.05f, Wheel_Durability = 55000;
};

class Create_IdlerWheel_CS : public End_Wheel_Builder {
public:
    Create_IdlerWheel_CS() { Arm_Distance = 2.11f, Arm_Length = 0.25f, Arm_Angle = 110, Wheel_Radius = 0.35f; }
};

class Create_SprocketWheel_CS : public End_Wheel_Builder {
public:
    Create_SprocketWheel_CS() { Arm_Distance = 2.2f, Arm_Length = 0.15f, Arm_Angle = 60, Wheel_Radius = 0.375f; }
};

class Create_RoadWheel_CS : public Builder_Record {
public:
    bool Fit_ST_Flag = false;
    float Sus_Distance = 2.06f;
    int Num = 6;
    float Spacing = 0.88f, Sus_Length = 0.5f, Sus_Angle = 0, Sus_Anchor = 0, Sus_Mass = 30;
    float Sus_Spring = 900, Sus_Damper = 20, Sus_Target = 30, Sus_Forward_Limit = 30, Sus_Backward_Limit = 30;
    std::string Sus_L_Mesh, Sus_R_Mesh;
    bw::Material Sus_L_Material, Sus_R_Material;
    float Reinforce_Radius = 0.5f, Wheel_Distance = 2.7f, Wheel_Mass = 30, Wheel_Radius = 0.3f;
    bw::PhysicMaterial Collider_Material;
    std::string Wheel_Mesh;
    bw::Material Wheel_Material;
    std::string Collider_Mesh, Collider_Mesh_Sub;
    bool Drive_Wheel = true, Wheel_Resize = false;
    float ScaleDown_Size = 0.5f, Return_Speed = 0.05f, Wheel_Durability = 55000;
    bool RealTime_Flag = true;
};

class Create_RoadWheel_Type89_CS : public Builder_Record {
public:
    bool Fit_ST_Flag = false;
    float Distance = 1.78f, Spring = 400000;
    int ParentArm_Num = 2;
    float ParentArm_Spacing = 1.6f, ParentArm_Offset_Y = 0, ParentArm_AngleLimit = 25, ParentArm_Mass = 20;
    std::string ParentArm_L_Mesh, ParentArm_R_Mesh;
    bw::Material ParentArm_L_Material, ParentArm_R_Material;
    int ChildArm_Num = 2;
    float ChildArm_Spacing = 0.8f, ChildArm_Offset_Y = 0, ChildArm_AngleLimit = 25, ChildArm_Mass = 20;
    std::string ChildArm_L_Mesh, ChildArm_R_Mesh;
    bw::Material ChildArm_L_Material, ChildArm_R_Material;
    int Wheel_Num = 2;
    float Wheel_Spacing = 0.4f, Wheel_Offset_Y = 0, Wheel_Mass = 20, Wheel_Radius = 0.12f;
    bw::PhysicMaterial Wheel_Collider_Material;
    std::string Wheel_Mesh;
    bw::Material Wheel_Material;
    std::string Wheel_Collider_Mesh;
    bool Drive_Wheel = true, Wheel_Resize = false;
    float ScaleDown_Size = 0.5f, Return_Speed = 0.05f, Wheel_Durability = 55000;
    bool RealTime_Flag = true;
};

class Create_SupportWheel_CS : public Builder_Record {
public:
    float Wheel_Distance = 2.7f;
    int Num = 3;
    float Spacing = 1.7f, Wheel_Mass = 20, Wheel_Radius = 0.21f;
    bw::PhysicMaterial Collider_Material;
    std::string Wheel_Mesh;
    bw::Material Wheel_Material;
    std::string Collider_Mesh, Collider_Mesh_Sub;
    bool Drive_Wheel = true, Wheel_Resize = false;
    float ScaleDown_Size = 0.5f, Return_Speed = 0.05f, Wheel_Durability = 55000;
    bool Static_Flag = false;
    float Radius_Offset = 0;
    bool RealTime_Flag = false;
};

class Create_SteeredWheel_CS : public Builder_Record {
public:
    float Shaft_Mass = 300;
    std::string Shaft_Mesh;
    bw::Material Shaft_Material;
    float Shaft_Collider_Radius = 0.5f;
    float Sus_Vertical_Range = 0.1f, Sus_Vertical_Spring = 100000, Sus_Vertical_Damper = 250;
    float Sus_Torsion_Range = 20, Sus_Torsion_Spring = 100000, Sus_Torsion_Damper = 250;
    float Sus_Anchor_Offset_Y = 0, Sus_Anchor_Offset_Z = 0;
    float Hub_Distance = 1.4f, Hub_Offset_Y = 0, Hub_Offset_Z = 0, Hub_Mass = 50, Hub_Spring = 2000;
    std::string Hub_Mesh_L, Hub_Mesh_R;
    bw::Material Hub_Material_L, Hub_Material_R;
    float Hub_Anchor_Offset_X = 0, Hub_Anchor_Offset_Z = 0, Hub_Collider_Radius = 0.15f;
    float Wheel_Distance = 1.64f, Wheel_Radius = 0.41f;
    bw::PhysicMaterial Wheel_Collider_Material;
    float Wheel_Offset_Y = 0, Wheel_Offset_Z = 0, Wheel_Mass = 50;
    std::string Wheel_Mesh;
    bw::Material Wheel_Material;
    std::string Wheel_Collider_Mesh;
    bool Steer_Flag = true, Reverse_Flag = false;
    float Max_Angle = 35, Rotation_Speed = 45;
    bool Drive_Wheel = false;
    float Wheel_Durability = 30000;
};

class Create_SwingBall_CS : public Builder_Record {
public:
    float Distance = 2.7f;
    int Num = 1;
    float Spacing = 1.7f, Mass = 10;
    bool Gravity = false;
    float Radius = 0.1f, Range = 0.3f, Spring = 500, Damper = 100;
    int Layer = 0;
    bw::PhysicMaterial Collider_Material;
};

/// The box of a track piece's collider.
struct Box_Info {
    BW_RECORD(Box_Info)
    bw::Vector3 center{0, -0.016f, 0};
    bw::Vector3 size{0.65f, 0.08f, 0.3f};
};

class Create_TrackBelt_CS : public bw::Behaviour {
public:
    bool Rear_Flag = false;
    int SelectedAngle = 3600, Angle_Rear = 4500, Number_Straight = 17;
    float Spacing = 0.3f, Distance = 2.7f, Track_Mass = 30;
    Box_Info Collider_Info;
    bw::PhysicMaterial Collider_Material;
    std::string Track_R_Mesh, Track_L_Mesh;
    bw::Material Track_R_Material, Track_L_Material;
    int SubJoint_Type = 1;
    float Reinforce_Radius = 0.3f, Special_Offset = 0, Track_Durability = 55000, BreakForce = 5000;
    bool RealTime_Flag = true, Static_Flag = false, Prefab_Flag = false;

    /// Without Static_Flag it removes itself; with it, it pins the hull (frozen z position and
    /// rotation, drag 15) so that the belt settles around a motionless body for recording.
    void Awake() override;
    /// While held: keeps its own local Euler z at 90 degrees.
    void Update() override;
};

}  // namespace Ferrowin::AVK
