#pragma once
// MainBody_Setting_CS: the physics settings of a tank's body (the kit's layer rules, solver
// iterations, a carving obstacle for a kinematic body, the soft landing), the body's
// visibility flag, the aiming offsets that enemy AIs use, and the check that the tank's tree
// is one the run-time components can drive.
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>
#include <vector>

namespace Ferrowin::AVK {

/// The kit's layer-collision rules, global to the physics world: layers 9 and 11 meet every
/// layer 0..11 except 9-9 and 9-11; layer 10 meets none of 0..11.
void Apply_Kit_Layer_Rules();

/// What is wrong with a tank's tree below `body` for the run-time components: every wheel
/// needs a rigid body, a sphere collider, a hinge to a body and a mesh, drive wheels a
/// radius, steered wheels a steering hub with a sprung hinge, and the drive sprockets are
/// named "SprocketWheel_L" and "SprocketWheel_R". One line per fault, naming the object's
/// path from the tank's root and what is missing; empty when the tree is sound.
std::vector<std::string> Check_Tank_Tree(const bw::GameObject& body);

class MainBody_Setting_CS : public bw::Behaviour {
public:
    float Body_Mass = 2000;         ///< authoring: the body mass the generator gave the rigid body
    std::string Body_Mesh;          ///< authoring
    int Materials_Num = 1;          ///< authoring
    std::vector<bw::Material> Materials;  ///< authoring
    bw::Material Body_Material;     ///< authoring
    std::string Collider_Mesh;      ///< authoring
    std::string Sub_Collider_Mesh;  ///< authoring
    float Durability = 150000;      ///< authoring
    int Turret_Number = 1;          ///< authoring
    int SIC = 14;                   ///< solver iterations of the body's rigid body
    bool Soft_Landing_Flag = false;
    float Landing_Drag = 20;
    float Landing_Time = 1.5f;      ///< seconds
    float AI_Upper_Offset = 1.5f;   ///< for AIs aiming at this tank: line-of-sight point and upper aim offset
    float AI_Lower_Offset = 0.3f;   ///< for the same AIs: lower aim offset (as -AI_Lower_Offset)
    bool Visible_Flag = false;      ///< true while any camera renders the body

    /// False when the tree check found faults: the tank is left inert (no drive).
    bool Tree_Sound() const { return treeSound; }

    void Awake() override;
    void OnBecameVisible() override { Visible_Flag = true; }
    void OnBecameInvisible() override { Visible_Flag = false; }

private:
    bw::Routine Soft_Landing();
    bool treeSound = true;
};

}  // namespace Ferrowin::AVK
