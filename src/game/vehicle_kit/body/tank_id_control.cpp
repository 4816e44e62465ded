#include "game/vehicle_kit/body/tank_id_control.h"

#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "platform/system.h"

namespace Ferrowin::AVK {

using namespace bw;

namespace {
/// Whether a component of the named type sits on `from` or above it.
bool AmongAncestors(const Transform* from, std::string_view typeName) {
    const TypeInfo* type = TypeRegistry::Find(typeName);
    if (!type) return false;
    for (const Transform* t = from; t; t = t->parent())
        if (t->gameObject().GetComponent(*type)) return true;
    return false;
}
}  // namespace

void Tank_ID_Control_CS::Awake() {
    if (transform().parent() && !AmongAncestors(transform().parent(), "Event_Controller_CS"))
        transform().SetParent(nullptr);
}

void Tank_ID_Control_CS::Start() {
    transform().root()->gameObject().SetTag(Relationship == Relationship_Friendly ? "Player" : "Untagged");
    Tank_ID = Checked_Tank_ID(Tank_ID, gameObject().name());
    GameObject* controllerObject = GameObject::FindWithTag("GameController");
    controllerScript = controllerObject ? controllerObject->GetComponent<Game_Controller_CS>() : nullptr;
    if (controllerScript) controllerScript->Receive_ID(this);
    else Log::Error("There is no 'Game_Controller' in the scene.");
    Send_Settings();
}

void Tank_ID_Control_CS::Send_Settings() {
    Input_Type = Resolve_Input_Type(GetComponentInChildren<AI_Drive_Orders>(true) != nullptr, Input_Type);
    Tank_ID = Checked_Tank_ID(Tank_ID, gameObject().name());
    Is_Current = currentID == Tank_ID;
    Send_Tank_Settings(gameObject(), Input_Type, Turn_Type, Tank_ID, currentID);
}

void Tank_ID_Control_CS::Receive_Current_ID(int id) {
    currentID = id;
    Is_Current = id == Tank_ID;
}

REGISTER_COMPONENT(Tank_ID_Control_CS,
                   Fields(Tank_ID, Relationship, ReSpawn_Times, Attack_Multiplier, Input_Type, Turn_Type, Marker_Name,
                          ReSpawn_Flag, Prefab_Path, WayPoint_Pack, Patrol_Type, Follow_Target, No_Attack,
                          Visibility_Radius, Approach_Distance, OpenFire_Distance, Lost_Count, Face_Enemy,
                          Face_Offest_Angle, AI_State_Text, Tank_Name, ReSpawn_Interval, Remove_Time, Is_Current),
                   Operations(Receive_Current_ID));

}  // namespace Ferrowin::AVK
