#pragma once
// Tank_ID_Control_CS: on a tank's top object, the tank's identity (ID, side, input and turn
// type) and its AI, respawn and removal settings. At start it tags the tank's root, registers
// with the battle controller (which may move it to a free ID) and sends the settings to every
// component of the tank in the kit's fixed order (messages.h, Send_Tank_Settings).
//
// A tank created by a spawn point (Event_Controller_CS) takes the spawn point's settings when
// it is created, because the spawn point's event component removes itself right after
// spawning. When the hull breaks the root is tagged "Finish"; an AI-driven tank with respawns
// left comes back after ReSpawn_Interval seconds from its template at the same top object,
// otherwise it is removed after Remove_Time seconds (never for an infinite Remove_Time).
#include "game/vehicle_kit/body/game_controller.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <string>
#include <vector>

namespace Ferrowin::AVK {

class Event_Controller_CS;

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
    TankProp Stored_TankProp;
    bool Is_Current = false;
    /// The body paint (the body renderer's own material copy) that turns black when the tank
    /// is counted dead; taken from the body at start and after each respawn.
    bw::MaterialPtr m_maBody;

    /// Stores the current ID; the tank is current when it equals its own ID.
    void Receive_Current_ID(int id);
    /// The settings step: input type resolved against the AI in the tree, the tank ID checked,
    /// then the broadcasts in their fixed order. Runs at start and after a respawn.
    void Send_Settings();
    /// Blackens the tank's paint (its own material copies).
    void SetMaterial();
    /// The hull broke: the root is tagged "Finish", then respawn or removal follows.
    void MainBodyBroken_Linkage();
    /// Rebuilds the tank from its template at this top object (one respawn used).
    void ReSpawn();
    /// Starts the removal after `delay` seconds (the controller may keep the last tank).
    void Start_Remove(float delay);
    int Current_ID() const { return currentID; }
    /// Driven by the vehicle AI (input type 10, or set so by its spawn point while the tank
    /// carries no AI of its own yet): only such tanks respawn and are removed when broken.
    bool AI_Driven() const { return Input_Type == 10 || spawnAsksAI; }

    /// Detaches the top object from its parent unless it sits below a spawn point, whose
    /// settings it then takes.
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Copy_Spawn_Settings(const Event_Controller_CS& spawn);
    void Tag_Root();
    void Take_Paint();
    void Paint(const bw::Color& c);
    /// The respawns this tank will never use come off the wave spawner's counters.
    void Give_Up_Respawns(const std::string& why);
    bw::Routine ReSpawn_After(float seconds);
    bw::Routine Remove_After(float seconds);

    bw::Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
    bool spawnAsksAI = false;
    bool fromSpawnPoint = false;
    std::vector<bw::MaterialPtr> paint;
    std::vector<bw::Color> paintColours;
};

}  // namespace Ferrowin::AVK
