/*
 * Registers the parameters of the tank builders by field name and gives the track belt builder its
 * behaviour in the running game. A belt without Static_Flag destroys its own component in Awake.
 * One with the flag constrains its parent's body once in Awake and then corrects its own tilt from
 * Update. The other builders inherit an Awake that destroys them, so for them the registered
 * fields are pure data.
 */
#include "game/vehicle_kit/body/builders.h"

namespace Ferrowin::AVK {

using namespace bw;

void Create_TrackBelt_CS::Awake() {
    // Static_Flag has to hold its final value before Awake runs, because the choice between
    // leaving and staying is made here once.
    if (!Static_Flag) {
        Destroy(this);
        return;
    }
    Transform* parent = transform().parent();
    Rigidbody* body = parent ? parent->gameObject().GetComponent<Rigidbody>() : nullptr;
    // A belt at the root, or under a parent without a Rigidbody, pins nothing but stays alive, so
    // Update still holds its angle.
    if (!body) return;
    // The arguments are x, y and z: the body can still shift along x and y, and the drag set below
    // damps that motion.
    body->SetFreezePosition(false, false, true);
    body->SetFreezeRotation(true, true, true);
    body->SetDrag(15);
}

void Create_TrackBelt_CS::Update() {
    const Vector3 e = transform().localEulerAngles();
    // The comparison is exact, so even 90.01 is written back as 90, while x and y are returned as
    // they were read.
    if (e.z != 90) transform().SetLocalEulerAngles({e.x, e.y, 90});
}

// Box_Info is the type of the belt's Collider_Info field, so its own two members are listed here
// as well.
REGISTER_RECORD(Box_Info, Fields(center, size));

// Idler and sprocket builders differ only in their constructor defaults, so one list serves both;
// a new member of End_Wheel_Builder needs its name added here once.
#define END_WHEEL_FIELDS                                                                                       \
    Fields(Static_Flag, Radius_Offset, Invisible_Physics_Wheel, Arm_Flag, Arm_Distance, Arm_Length, Arm_Angle, \
           Arm_L_Mesh, Arm_R_Mesh, Arm_L_Material, Arm_R_Material, Wheel_Distance, Wheel_Mass, Wheel_Radius,    \
           Collider_Material, Wheel_Mesh, Wheel_Material, Collider_Mesh, Collider_Mesh_Sub, Drive_Wheel,        \
           Wheel_Resize, ScaleDown_Size, Return_Speed, Wheel_Durability)
REGISTER_COMPONENT(Create_IdlerWheel_CS, END_WHEEL_FIELDS);
REGISTER_COMPONENT(Create_SprocketWheel_CS, END_WHEEL_FIELDS);
#undef END_WHEEL_FIELDS

REGISTER_COMPONENT(Create_RoadWheel_CS,
                   Fields(Fit_ST_Flag, Sus_Distance, Num, Spacing, Sus_Length, Sus_Angle, Sus_Anchor, Sus_Mass,
                          Sus_Spring, Sus_Damper, Sus_Target, Sus_Forward_Limit, Sus_Backward_Limit, Sus_L_Mesh,
                          Sus_R_Mesh, Sus_L_Material, Sus_R_Material, Reinforce_Radius, Wheel_Distance, Wheel_Mass,
                          Wheel_Radius, Collider_Material, Wheel_Mesh, Wheel_Material, Collider_Mesh,
                          Collider_Mesh_Sub, Drive_Wheel, Wheel_Resize, ScaleDown_Size, Return_Speed,
                          Wheel_Durability, RealTime_Flag));

REGISTER_COMPONENT(Create_RoadWheel_Type89_CS,
                   Fields(Fit_ST_Flag, Distance, Spring, ParentArm_Num, ParentArm_Spacing, ParentArm_Offset_Y,
                          ParentArm_AngleLimit, ParentArm_Mass, ParentArm_L_Mesh, ParentArm_R_Mesh,
                          ParentArm_L_Material, ParentArm_R_Material, ChildArm_Num, ChildArm_Spacing,
                          ChildArm_Offset_Y, ChildArm_AngleLimit, ChildArm_Mass, ChildArm_L_Mesh, ChildArm_R_Mesh,
                          ChildArm_L_Material, ChildArm_R_Material, Wheel_Num, Wheel_Spacing, Wheel_Offset_Y,
                          Wheel_Mass, Wheel_Radius, Wheel_Collider_Material, Wheel_Mesh, Wheel_Material,
                          Wheel_Collider_Mesh, Drive_Wheel, Wheel_Resize, ScaleDown_Size, Return_Speed,
                          Wheel_Durability, RealTime_Flag));

REGISTER_COMPONENT(Create_SupportWheel_CS,
                   Fields(Wheel_Distance, Num, Spacing, Wheel_Mass, Wheel_Radius, Collider_Material, Wheel_Mesh,
                          Wheel_Material, Collider_Mesh, Collider_Mesh_Sub, Drive_Wheel, Wheel_Resize,
                          ScaleDown_Size, Return_Speed, Wheel_Durability, Static_Flag, Radius_Offset, RealTime_Flag));

REGISTER_COMPONENT(Create_SteeredWheel_CS,
                   Fields(Shaft_Mass, Shaft_Mesh, Shaft_Material, Shaft_Collider_Radius, Sus_Vertical_Range,
                          Sus_Vertical_Spring, Sus_Vertical_Damper, Sus_Torsion_Range, Sus_Torsion_Spring,
                          Sus_Torsion_Damper, Sus_Anchor_Offset_Y, Sus_Anchor_Offset_Z, Hub_Distance, Hub_Offset_Y,
                          Hub_Offset_Z, Hub_Mass, Hub_Spring, Hub_Mesh_L, Hub_Mesh_R, Hub_Material_L, Hub_Material_R,
                          Hub_Anchor_Offset_X, Hub_Anchor_Offset_Z, Hub_Collider_Radius, Wheel_Distance, Wheel_Radius,
                          Wheel_Collider_Material, Wheel_Offset_Y, Wheel_Offset_Z, Wheel_Mass, Wheel_Mesh,
                          Wheel_Material, Wheel_Collider_Mesh, Steer_Flag, Reverse_Flag, Max_Angle, Rotation_Speed,
                          Drive_Wheel, Wheel_Durability));

REGISTER_COMPONENT(Create_SwingBall_CS,
                   Fields(Distance, Num, Spacing, Mass, Gravity, Radius, Range, Spring, Damper, Layer,
                          Collider_Material));

// Static_Flag is acted on in the belt alone; the end wheels and support wheels carry a field of
// the same name that their Awake never looks at.
REGISTER_COMPONENT(Create_TrackBelt_CS,
                   Fields(Rear_Flag, SelectedAngle, Angle_Rear, Number_Straight, Spacing, Distance, Track_Mass,
                          Collider_Info, Collider_Material, Track_R_Mesh, Track_L_Mesh, Track_R_Material,
                          Track_L_Material, SubJoint_Type, Reinforce_Radius, Special_Offset, Track_Durability,
                          BreakForce, RealTime_Flag, Static_Flag, Prefab_Flag));

}  // namespace Ferrowin::AVK
