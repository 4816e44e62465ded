#pragma once
// Turret_Base_CS, Cannon_Base_CS, Barrel_Base_CS: the authoring values of a tank's turret,
// cannon and barrel parts. The tank builder reads them when it lays out the template (meshes,
// materials, offsets, the turret's mass and the parts' thresholds); at run time they remove
// themselves when created, except that the barrel holder first tells the barrel base's
// components which barrel it is ("Set_Barrel_Type").
#include "platform/math.h"
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

/// The fields the three holders share (declared in each class, so that each reflects its own).
#define BW_PART_HOLDER_DECLARATIONS(SUB_DURABILITY)                    \
    std::string Part_Mesh, Collider_Mesh, Sub_Collider_Mesh;         \
    int Materials_Num = 1;                                           \
    std::string Materials, Part_Material;                            \
    float Offset_X = 0, Offset_Y = 0, Offset_Z = 0;                  \
    float Sub_Durability = SUB_DURABILITY;                           \
    float Trouble_Time = 20;                                         \
    bw::TemplateRef Trouble_Effect_Object;

class Turret_Base_CS : public bw::Behaviour {
public:
    BW_PART_HOLDER_DECLARATIONS(110000)
    bool Coming_Off = true;
    float Turret_Mass = 200;
    float Durability = 130000;
    bw::TemplateRef Damage_Effect_Object;
    void Awake() override;
};

class Cannon_Base_CS : public bw::Behaviour {
public:
    BW_PART_HOLDER_DECLARATIONS(100000)
    float Durability = 150000;
    void Awake() override;
};

class Barrel_Base_CS : public bw::Behaviour {
public:
    BW_PART_HOLDER_DECLARATIONS(100000)
    float Durability = bw::Mathf::Infinity;
    int Barrel_Type = 0;  ///< 0 fires on every shot, 1 and 2 on alternate shots
    void Awake() override;
};

}  // namespace Ferrowin::AVK
