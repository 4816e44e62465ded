#pragma once
// Game_Controller_CS: one per scene on the object tagged "GameController". It sets the physics
// and time globals, keeps the table of operable tanks (slots 1..10) with the friendly and
// hostile lists, gives AI tanks their targets every Assign_Frequency seconds (the nearest
// enemy tank within sight range that the AI can see), and lets the debug keys choose the
// current tank and the time scale.
#include "platform/scene.h"

#include <vector>

namespace Ferrowin::AVK {

class Tank_ID_Control_CS;
class MainBody_Setting_CS;

/// A tank's registry record.
struct TankProp {
    bw::Ref<Tank_ID_Control_CS> topScript;
    bw::Ref<MainBody_Setting_CS> bodyScript;
    bw::ObjectRef bodyTransform;
    bw::ComponentRef aiScript;
};

class Game_Controller_CS : public bw::Behaviour {
public:
    float Assign_Frequency = 3;   ///< seconds between target assignments
    float Time_Scale = 1;
    float Gravity = -9.81f;
    float Fixed_TimeStep = 0.02f;
    bw::ComponentRef RC_Cam_Script;
    std::vector<bw::Ref<Tank_ID_Control_CS>> Operable_Tanks;
    /// The debug keys (current tank, time scale, scene reload); off in the game's battles,
    /// where the pause screen owns the time scale.
    bool Debug_Keys = true;
    /// The game's battles: the player (the object tagged "Player" that is no tank) is listed
    /// among the friendly targets, so that hostile AI tanks hunt, approach and hold off the
    /// player as they would a friendly tank.
    bool Player_Target = false;

    /// Registers a tank: its ID's slot when free, else the first free slot from 1 (which
    /// becomes its ID), else ID 0; ID 0 is never registered. Lists its record as friendly or
    /// hostile by its relationship.
    void Receive_ID(Tank_ID_Control_CS* tank);
    /// After a respawn: the tank's record takes the new body, body transform and AI, and
    /// targets are assigned again soon.
    void ReSpawn_ReSetting(TankProp& prop);
    /// Frees the tank's slot and drops its record; when it was the current tank the lowest
    /// occupied slot becomes current. False when no tank is left to be current (the caller
    /// then keeps the tank).
    bool Remove_Tank(const TankProp& prop);
    /// Makes `id` current when its slot holds a tank: every registered tank hears it.
    void Select_Current_ID(int id);
    /// +step (clamped to 0..10), or back to Time_Scale for a step of 0.
    void Change_Time_Scale(float step);

    int Current_ID() const { return currentID; }
    float Current_Time_Scale() const { return currentTimeScale; }
    const std::vector<TankProp>& Friendly_Tanks() const { return friendlyTanks; }
    const std::vector<TankProp>& Hostile_Tanks() const { return hostileTanks; }

    void Awake() override;
    void Update() override;

private:
    std::vector<TankProp>* List_Of(const Tank_ID_Control_CS& tank);
    static void Fill_Record(TankProp& prop, Tank_ID_Control_CS& tank);
    /// Each seeker's AI that may attack and sees nothing now takes the nearest visible target.
    static void Assign_Targets(const std::vector<TankProp>& seekers, const std::vector<TankProp>& targets);
    /// The friendly targets: the friendly tanks, and the player with Player_Target.
    std::vector<TankProp> Friendly_Targets() const;
    std::vector<TankProp> friendlyTanks, hostileTanks;
    float assignCount = 0;
    float currentTimeScale = 1;
    int currentID = 1;
};

}  // namespace Ferrowin::AVK
