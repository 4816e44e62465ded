#pragma once
// The vehicle kit's named messages, its shared integer codes and the settings handshake.
//
// The kit's components never keep a registry of each other: they find each other at start-up
// and tell each other about breakage through named messages, sent to one object or broadcast
// to an object and all its descendants, always with no receiver required. Every message of
// the kit is listed once in Message_Table() with its scope and argument; the receiving
// operation bears the message's name.
//
// Shared codes are plain ints (scene data stores them as such): input type, turn type, barrel
// type, side, tank ID, relationship and the part types.
#include "platform/scene.h"

#include <span>
#include <string_view>

namespace Ferrowin::AVK {

// ---- message names ----
namespace Msg {
inline constexpr const char* Get_MainScript = "Get_MainScript";
inline constexpr const char* Get_Drive_Control = "Get_Drive_Control";
inline constexpr const char* Get_AI = "Get_AI";
inline constexpr const char* Get_Static_Track = "Get_Static_Track";
inline constexpr const char* Get_Track_Scroll = "Get_Track_Scroll";
inline constexpr const char* Set_Input_Type = "Set_Input_Type";
inline constexpr const char* Set_Turn_Type = "Set_Turn_Type";
inline constexpr const char* Set_Tank_ID = "Set_Tank_ID";
inline constexpr const char* Receive_Current_ID = "Receive_Current_ID";
inline constexpr const char* MainBodyBroken_Linkage = "MainBodyBroken_Linkage";
inline constexpr const char* TurretBroken_Linkage = "TurretBroken_Linkage";
inline constexpr const char* Turret_Broken = "Turret_Broken";
inline constexpr const char* Reduce_Turret_Number = "Reduce_Turret_Number";
inline constexpr const char* Penetration = "Penetration";
inline constexpr const char* TrackBroken_Linkage = "TrackBroken_Linkage";
inline constexpr const char* Start_Breaking = "Start_Breaking";
inline constexpr const char* Disable_and_Destroy = "Disable_and_Destroy";
inline constexpr const char* Set_Delete_Count = "Set_Delete_Count";
inline constexpr const char* Complete_Turret = "Complete_Turret";
inline constexpr const char* Set_ChildTurret = "Set_ChildTurret";
inline constexpr const char* Set_Barrel_Type = "Set_Barrel_Type";
inline constexpr const char* Fire_Linkage = "Fire_Linkage";
inline constexpr const char* AI_Set_Lock_On = "AI_Set_Lock_On";
inline constexpr const char* AI_Reset_Lock_On = "AI_Reset_Lock_On";
inline constexpr const char* Start_Tracking = "Start_Tracking";
inline constexpr const char* Stop_Tracking = "Stop_Tracking";
inline constexpr const char* Switch_Camera = "Switch_Camera";
inline constexpr const char* Switch_View = "Switch_View";
inline constexpr const char* Dead = "Dead";
/// Not a kit message: the damage entry that weapons call on a part with the hit energy.
inline constexpr const char* Breaker = "Breaker";
}  // namespace Msg

/// Sent: to the named object only. Broadcast: to the object and all its descendants.
enum class Message_Scope { Sent, Broadcast };
/// What the one argument carries.
enum class Message_Arg { None, Int, Float, Bool, Object, Component };

struct Message_Info {
    const char* name;
    Message_Scope scope;
    Message_Arg argument;
    const char* from;  ///< the object it starts from (sent to or broadcast from)
};

/// Every message of the kit, in the order of the kit's message table.
std::span<const Message_Info> Message_Table();
/// The entry of a message, or null for a name the kit does not use.
const Message_Info* Find_Message(std::string_view name);
/// Delivers a kit message from `target` with the scope its table entry gives (broadcasts
/// reach active objects). A name outside the table is a programming error.
void Deliver(bw::GameObject& target, const char* name, const bw::MessageArg& arg = {});

// ---- shared codes ----

/// Input types: the drive input routine a tank uses.
inline constexpr int Input_KeyBoard = 0;
inline constexpr int Input_Stick = 1;
inline constexpr int Input_Trigger = 2;
inline constexpr int Input_Stick_Trigger = 3;
inline constexpr int Input_Mouse = 4;
inline constexpr int Input_Mouse_Easy = 5;
inline constexpr int Input_AI = 10;
inline constexpr int Default_Input_Type = Input_Mouse;

/// Turn types: 0 easy (pivots with no throttle), 1 classic (brakes one side, never pivots).
inline constexpr int Turn_Easy = 0;
inline constexpr int Turn_Classic = 1;

/// Sides of track parts, wheels and stabilisers.
inline constexpr int Side_Left = 0;
inline constexpr int Side_Right = 1;

/// Tank IDs: 1..10 are the battle controller's selectable slots, 0 is not operable.
inline constexpr int Tank_ID_None = 0;
inline constexpr int Tank_ID_Max = 10;
inline constexpr int Tank_Slots = 11;

/// Relationship: 0 friendly (root tagged "Player"), 1 hostile (root "Untagged").
inline constexpr int Relationship_Friendly = 0;
inline constexpr int Relationship_Hostile = 1;

/// Damage part types (`Type` of Damage_Control_CS); 7 names no part.
inline constexpr int Part_Armour = 1;
inline constexpr int Part_Turret = 2;
inline constexpr int Part_Cannon = 3;
inline constexpr int Part_Barrel = 4;
inline constexpr int Part_Hull = 5;
inline constexpr int Part_Track_Piece = 6;
inline constexpr int Part_Wheel = 8;
inline constexpr int Part_Track_Hit_Box = 9;

/// Static-track piece types (`Type` of Static_Track_CS).
inline constexpr int Static_Piece = 0;
inline constexpr int Anchored_Piece = 1;
inline constexpr int Dynamic_Piece = 2;
inline constexpr int Track_Parent = 9;

/// Sound types (`Type` of Sound_Control_CS).
inline constexpr int Sound_Engine = 0;
inline constexpr int Sound_Impact = 1;
inline constexpr int Sound_Turret_Motor = 2;
inline constexpr int Sound_Cannon_Motor = 3;

/// Physics layers of the kit.
inline constexpr int Layer_Event_Volume = 2;
inline constexpr int Layer_Wheel = 9;
inline constexpr int Layer_Arm = 10;
inline constexpr int Layer_Body = 11;
inline constexpr int Layer_AP_Shell = 17;

/// Whether a component with `inputType` and `myID` takes manual input for `currentID`:
/// its own ID is current, or the AI drives it.
inline bool Is_Current_For(int currentID, int myID, int inputType) {
    return currentID == myID || inputType == Input_AI;
}

/// The input type a tank runs with: 10 when an AI is in its tree; without one, 10 falls back
/// to the default 4 and any other value is kept.
int Resolve_Input_Type(bool hasAI, int inputType);
/// A tank ID in 0..10 is kept; any other value is refused with a logged error naming `who`
/// and becomes 0 (not operable), so it is never used as an index.
int Checked_Tank_ID(int tankID, std::string_view who);

/// The settings step of the start-up handshake, broadcast from a tank's top object in this
/// fixed order: "Set_Input_Type"; "Set_Turn_Type" only for input types 0, 1 and 5;
/// "Set_Tank_ID"; "Receive_Current_ID". Receivers judge whether they are current from the
/// input type and ID they already hold, so those arrive first. Run at start and again after
/// a respawn (with the fresh body tree).
void Send_Tank_Settings(bw::GameObject& top, int inputType, int turnType, int tankID, int currentID);

/// Drive orders a vehicle AI provides to the drive and the steering ("Get_AI" carries the
/// component that implements this).
class AI_Drive_Orders {
public:
    virtual ~AI_Drive_Orders() = default;
    float Speed_Order = 0;        ///< -1..1 throttle
    float Turn_Order = 0;         ///< -1..1, positive turns right
    bool Slow_Turn_Flag = false;  ///< steering divides the turn by Slow_Turn_Rate while set
    float Slow_Turn_Rate = 1;
};

}  // namespace Ferrowin::AVK
