#pragma once
// Tank_ID_Control_CS: on a tank's top object, the tank's identity (ID, side, input and turn
// type) and its AI, respawn and removal settings. At start it tags the tank's root, registers
// with the battle controller (which may move it to a free ID) and sends the settings to every
// component of the tank in the kit's fixed order (messages.h, Send_Tank_Settings); a respawn
// sends them again for the fresh body tree.
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

class Game_Controller_CS;

class Tank_ID_Control_CS : public bw::Behaviour {
public:
    int Tank_ID = 1;
    int Relationship = 0;
    int ReSpawn_Times = 0;
    float Attack_Multiplier = 1;
    int Input_Type = 4;
    int Turn_Type = 0;
    std::string Marker_Name = "Pos_Marker";
    bool ReSpawn_Flag = false;
    std::string Prefab_Path;
    bw::ObjectRef WayPoint_Pack;
    int Patrol_Type = 1;
    bw::ObjectRef Follow_Target;
    bool No_Attack = false;
    float Visibility_Radius = 512;
    float Approach_Distance = 256;
    float OpenFire_Distance = 512;
    float Lost_Count = 20;
    bool Face_Enemy = false;
    float Face_Offest_Angle = 0;
    bw::ComponentRef AI_State_Text;
    std::string Tank_Name;
    float ReSpawn_Interval = 10;
    float Remove_Time = 30;
    bool Is_Current = false;

    /// Stores the current ID; the tank is current when it equals its own ID.
    void Receive_Current_ID(int id);
    /// The settings step: input type resolved against the AI in the tree, the tank ID checked,
    /// then the broadcasts in their fixed order. Runs at start and after a respawn.
    void Send_Settings();
    int Current_ID() const { return currentID; }

    /// Detaches the top object from its parent unless it sits below a spawn point.
    void Awake() override;
    void Start() override;

private:
    bw::Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
};

}  // namespace Ferrowin::AVK
