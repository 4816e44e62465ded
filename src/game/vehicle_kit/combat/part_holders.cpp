/*
 * Removes the three authoring holders as they wake and registers their fields for reflection; the
 * barrel holder first passes its type on to its object.
 */
#include "game/vehicle_kit/combat/part_holders.h"

#include "game/vehicle_kit/body/messages.h"

namespace Ferrowin::AVK {

void Turret_Base_CS::Awake() { bw::Destroy(this); }

void Cannon_Base_CS::Awake() { bw::Destroy(this); }

void Barrel_Base_CS::Awake() {
    // Goes out before the holder is removed: Recoil_Brake_CS keeps the number and compares each
    // shot's barrel against it.
    Deliver(gameObject(), Msg::Set_Barrel_Type, Barrel_Type);
    bw::Destroy(this);
}

#define BW_PART_HOLDER_FIELDS                                                                                 \
    Part_Mesh, Collider_Mesh, Sub_Collider_Mesh, Materials_Num, Materials, Part_Material, Offset_X, Offset_Y, \
        Offset_Z, Sub_Durability, Trouble_Time, Trouble_Effect_Object
REGISTER_COMPONENT(Turret_Base_CS,
                   Fields(BW_PART_HOLDER_FIELDS, Coming_Off, Turret_Mass, Durability, Damage_Effect_Object));
REGISTER_COMPONENT(Cannon_Base_CS, Fields(BW_PART_HOLDER_FIELDS, Durability));
REGISTER_COMPONENT(Barrel_Base_CS, Fields(BW_PART_HOLDER_FIELDS, Durability, Barrel_Type));
#undef BW_PART_HOLDER_FIELDS

}  // namespace Ferrowin::AVK
