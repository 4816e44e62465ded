#pragma once
// Event_Controller_CS: a spawn or event point that fires one event when its trigger condition
// is met: a timer, the destruction of given tanks, or tanks entering a trigger volume
// (Trigger_Collider_CS). Events: spawn a tank (as a child of the event point, which hands the
// tank its settings), change AI settings, remove tanks, or remove the event itself.
// Trigger_Collider_CS: a trigger volume on layer 2 that tells its events about tank bodies
// (layer 11) entering it. Delete_Timer_CS: removes its object Count seconds after it starts.
#include "platform/scene.h"
#include "platform/render.h"

#include <string>
#include <vector>

namespace Ferrowin::AVK {

class Trigger_Collider_CS;
class UI_Text_Control_CS;

class Event_Controller_CS : public bw::Behaviour {
public:
    int Trigger_Type = 0;             ///< 0 timer, 1 destruction of tanks, 2 trigger volume
    float Trigger_Time = 0;
    int Trigger_Setting_Type = 0;     ///< volume: 0 listed tanks, 1 any non-friendly, 2 any friendly
    int Trigger_Num = 1;
    std::vector<bw::ObjectRef> Trigger_Tanks;
    int Operator_Type = 0;            ///< 0 AND, 1 OR
    bool All_Trigger_Flag = true;
    int Necessary_Num = 1;
    bw::Ref<Trigger_Collider_CS> Trigger_Collider_Script;
    int Useless_Event_Num = 0;
    std::vector<bw::Ref<Event_Controller_CS>> Useless_Events;
    int Disabled_Event_Num = 0;
    std::vector<bw::Ref<Event_Controller_CS>> Disabled_Events;
    int Event_Type = 0;               ///< 0 spawn, 1 message, 2 AI settings, 3 remove tanks, 4 artillery, 10 remove event
    bw::ComponentRef Event_Text;
    std::string Event_Message;
    bw::Color Event_Message_Color{1, 1, 1, 1};
    float Event_Message_Time = 3;
    bool Spawn_Tank_Flag = false;
    bw::TemplateRef Prefab_Object;
    int Tank_ID = 1;
    int Relationship = 0;
    int ReSpawn_Times = 0;
    float Attack_Multiplier = 1;
    int Input_Type = 4;
    int Turn_Type = 0;
    bool OverWrite_Flag = true;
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
    bool Trigger_Itself_Flag = true;
    int Target_Num = 1;
    std::vector<bw::ObjectRef> Target_Tanks;
    bw::ObjectRef New_WayPoint_Pack;
    int New_Patrol_Type = 1;
    bw::ObjectRef New_Follow_Target;
    bool New_No_Attack = false;
    float New_Visibility_Radius = 512;
    float New_Approach_Distance = 256;
    float New_OpenFire_Distance = 512;
    float New_Lost_Count = 20;
    bool New_Face_Enemy = false;
    float New_Face_Offest_Angle = 0;
    bool Renew_ReSpawn_Times_Flag = false;
    int New_ReSpawn_Times = 0;
    bw::ComponentRef Artillery_Script;
    bw::ObjectRef Artillery_Target;
    int Artillery_Num = 0;

    bool Is_Prepared() const { return isPrepared; }
    /// A tank's root entered the event's volume.
    void Detect_Collider(bw::GameObject* root);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Fire();
    void Change_Settings();
    void Remove_Targets();
    bool Destruction_Met() const;
    bool isPrepared = false;
    float currentTime = 0;
    bw::Ref<UI_Text_Control_CS> Text_Script;  ///< the message line's queue (message events)
};

class Trigger_Collider_CS : public bw::Behaviour {
public:
    void Get_Event_Controller(Event_Controller_CS* event);
    void Awake() override;
    void OnTriggerEnter(bw::Collider& other) override;

private:
    std::vector<bw::Ref<Event_Controller_CS>> eventScripts;
};

class Delete_Timer_CS : public bw::Behaviour {
public:
    float Count = 0;
    void Start() override;
};

}  // namespace Ferrowin::AVK
