/*
 * Describes the kit's messages in one table and delivers them by it. Deliver looks a name up with
 * Find_Message, asserts the argument's kind with Fits and picks sending or broadcasting from the
 * entry, so callers need not state the scope. The remaining functions settle a tank's input type
 * and ID and broadcast its settings through Deliver in a fixed order.
 */
#include "game/vehicle_kit/body/messages.h"

#include "platform/system.h"

#include <cassert>
#include <string>

namespace Ferrowin::AVK {

namespace {
using S = Message_Scope;
using A = Message_Arg;

// Deliver acts on the scope given here, so editing a row changes how that message travels for all
// its callers. Names must stay unique, because the lookup returns the first match.
constexpr Message_Info kTable[] = {
    {Msg::Get_MainScript, S::Broadcast, A::Component, "body"},
    {Msg::Get_Drive_Control, S::Broadcast, A::Component, "body"},
    {Msg::Get_AI, S::Broadcast, A::Component, "AI object's parent (the body)"},
    {Msg::Get_Static_Track, S::Broadcast, A::Component, "track parent's parent (the body)"},
    {Msg::Get_Track_Scroll, S::Broadcast, A::Component, "scrolling track's parent (the body)"},
    {Msg::Set_Input_Type, S::Broadcast, A::Int, "tank top object"},
    {Msg::Set_Turn_Type, S::Broadcast, A::Int, "tank top object"},
    {Msg::Set_Tank_ID, S::Broadcast, A::Int, "tank top object"},
    {Msg::Receive_Current_ID, S::Broadcast, A::Int, "tank top object"},
    {Msg::MainBodyBroken_Linkage, S::Broadcast, A::None, "tank top object"},
    {Msg::TurretBroken_Linkage, S::Broadcast, A::None, "turret base"},
    {Msg::Turret_Broken, S::Broadcast, A::None, "turret base"},
    {Msg::Reduce_Turret_Number, S::Sent, A::None, "body"},
    {Msg::Penetration, S::Sent, A::None, "armour collider's parent"},
    {Msg::TrackBroken_Linkage, S::Broadcast, A::Int, "tank root"},
    {Msg::Start_Breaking, S::Sent, A::None, "linked static-track piece"},
    {Msg::Disable_and_Destroy, S::Broadcast, A::Bool, "track parent"},
    {Msg::Set_Delete_Count, S::Sent, A::Float, "new effect object"},
    {Msg::Complete_Turret, S::Broadcast, A::None, "turret container"},
    {Msg::Set_ChildTurret, S::Broadcast, A::None, "child turret's base"},
    {Msg::Set_Barrel_Type, S::Broadcast, A::Int, "barrel base"},
    {Msg::Fire_Linkage, S::Broadcast, A::Int, "cannon base (or its parent for twin cannons)"},
    {Msg::AI_Set_Lock_On, S::Broadcast, A::Object, "body"},
    {Msg::AI_Reset_Lock_On, S::Broadcast, A::None, "body"},
    {Msg::Start_Tracking, S::Broadcast, A::Bool, "turret base"},
    {Msg::Stop_Tracking, S::Broadcast, A::None, "turret base"},
    {Msg::Switch_Camera, S::Broadcast, A::Bool, "current tank's body"},
    {Msg::Switch_View, S::Sent, A::Bool, "camera's parent (the look-at object)"},
    {Msg::Dead, S::Sent, A::None, "AI state-text object"},
    {Msg::Breaker, S::Sent, A::Float, "damaged part"},
};

// The kind must match exactly, with no conversion: an int 3 does not fit a Float message, while
// 3.0f does.
bool Fits(Message_Arg kind, const bw::MessageArg& arg) {
    switch (kind) {
    case A::None: return std::holds_alternative<std::monostate>(arg);
    case A::Int: return std::holds_alternative<int>(arg);
    case A::Float: return std::holds_alternative<float>(arg);
    case A::Bool: return std::holds_alternative<bool>(arg);
    case A::Object: return std::holds_alternative<bw::ObjectRef>(arg);
    case A::Component: return std::holds_alternative<bw::ComponentRef>(arg);
    }
    return false;
}
}  // namespace

std::span<const Message_Info> Message_Table() { return kTable; }

const Message_Info* Find_Message(std::string_view name) {
    // Compares the characters, not the pointers, so a name built at run time is found as well as a
    // Msg constant.
    for (const Message_Info& m : kTable)
        if (name == m.name) return &m;
    return nullptr;
}

void Deliver(bw::GameObject& target, const char* name, const bw::MessageArg& arg) {
    const Message_Info* info = Find_Message(name);
    assert(info && "not a message of the kit");
    assert(Fits(info->argument, arg) && "argument of the wrong kind");
    (void)Fits;
    // Where asserts are compiled out, info can be null here; such a name is broadcast.
    if (info && info->scope == S::Sent) target.SendMessage(name, arg);
    else target.BroadcastMessage(name, arg);
}

int Resolve_Input_Type(bool hasAI, int inputType) {
    if (hasAI) return Input_AI;
    // Is_Current_For treats input type 10 as current whatever the ID, so a tank without an AI must
    // not keep it.
    return inputType == Input_AI ? Default_Input_Type : inputType;
}

int Checked_Tank_ID(int tankID, std::string_view who) {
    // Both ends are valid, so 0 and 10 come back unchanged, while -1 and 11 give 0. Receive_ID
    // tests the same range before it calls this, so the two must change together.
    if (tankID >= Tank_ID_None && tankID <= Tank_ID_Max) return tankID;
    bw::Log::Error("Tank_ID " + std::to_string(tankID) + " of " + std::string(who) +
                   " is outside 0..10; the tank runs as not operable (ID 0).");
    return Tank_ID_None;
}

void Send_Tank_Settings(bw::GameObject& top, int inputType, int turnType, int tankID, int currentID) {
    Deliver(top, Msg::Set_Input_Type, inputType);
    // Input type 4, the default, is not among these, so such a tank is sent no turn type.
    if (inputType == Input_KeyBoard || inputType == Input_Stick || inputType == Input_Mouse_Easy)
        Deliver(top, Msg::Set_Turn_Type, turnType);
    Deliver(top, Msg::Set_Tank_ID, tankID);
    Deliver(top, Msg::Receive_Current_ID, currentID);
}

}  // namespace Ferrowin::AVK
