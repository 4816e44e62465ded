#include "game/vehicle_kit/body/damage_control.h"

#include "game/vehicle_kit/body/messages.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace Ferrowin::AVK {

using namespace bw;

void Damage_Control_CS::Start() {
    if (Type == Part_Track_Hit_Box) {
        if (auto* c = GetComponent<Collider>()) c->isTrigger = true;
        if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
        const Transform* parent = transform().parent();
        const TypeInfo* staticTrack = TypeRegistry::Find("Static_Track_CS");
        const bool onStaticTrack = parent && staticTrack && parent->gameObject().GetComponent(*staticTrack);
        if (onStaticTrack) Direction = transform().localPosition().y > 0 ? Side_Left : Side_Right;
        else Direction = transform().localPosition().x < 0 ? Side_Left : Side_Right;
    } else if (Type == Part_Armour) {
        if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
    }
    health = Full_Health;
}

REGISTER_COMPONENT(Damage_Control_CS,
                   Fields(Type, Mass, Direction, Durability, health, Sub_Durability, Trouble_Time, Coming_Off,
                          Damage_Effect_Object, Trouble_Effect_Object, Turret_Number, Linked_Transform));

}  // namespace Ferrowin::AVK
