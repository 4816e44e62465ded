/*
 * Waits for one trigger condition, carries out one event and removes itself once spent. Start
 * resolves tank lists to root objects and arms the event through isPrepared; Update polls timers
 * and destruction, while a trigger volume pushes entering tanks into Detect_Collider. Both paths
 * end in Fire, which first deletes or enables the linked events and then acts. Callers clear
 * isPrepared before Fire when the event is spent, and Fire keeps the object of a settings or
 * removal event while it is still set.
 */
#include "game/vehicle_kit/body/event_controller.h"

#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/artillery_fire.h"
#include "game/vehicle_kit/combat/ui_text_control.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/system.h"

#include <algorithm>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
bool AnySet(const std::vector<ObjectRef>& list) {
    return std::any_of(list.begin(), list.end(), [](const ObjectRef& r) { return bool(r); });
}
// The trigger volume reports root objects, so a listed child has to be replaced by its root or the
// search in Detect_Collider would miss it. Empty entries stay empty.
void ToRoots(std::vector<ObjectRef>& list) {
    for (ObjectRef& r : list)
        if (r) r = ObjectRef(r.transform()->root());
}
/// The identity of the tank below a root (a spawned tank sits one level down).
Tank_ID_Control_CS* TankOf(const ObjectRef& root) {
    GameObject* o = root.get();
    return o ? o->GetComponentInChildren<Tank_ID_Control_CS>(true) : nullptr;
}
bool Finished(const ObjectRef& root) { return root && root->CompareTag("Finish"); }
bool HasRespawns(const ObjectRef& root) {
    const Tank_ID_Control_CS* t = TankOf(root);
    return t && t->ReSpawn_Times > 0;
}
}  // namespace

// Detaching makes this object a root, so a tank later spawned as its child has this object as its
// root.
void Event_Controller_CS::Awake() { transform().SetParent(nullptr); }

void Event_Controller_CS::Start() {
    switch (Trigger_Type) {
    case 0: isPrepared = true; break;
    case 1:
        ToRoots(Trigger_Tanks);
        isPrepared = AnySet(Trigger_Tanks);
        break;
    case 2:
        if (Trigger_Collider_CS* volume = Trigger_Collider_Script.get()) {
            volume->Get_Event_Controller(this);
            if (Trigger_Setting_Type != 0) {
                isPrepared = true;
            } else {
                ToRoots(Trigger_Tanks);
                isPrepared = AnySet(Trigger_Tanks);
            }
        }
        break;
    default: break;
    }
    // A missing prefab, text or artillery part disarms an event that the trigger had armed, so
    // Fire is not reached without it.
    switch (Event_Type) {
    case 0:
        if (!Prefab_Object) isPrepared = false;
        break;
    case 1:
        // The message text widget comes with the battle HUD; without it there is nothing to show.
        if (!Event_Text) {
            isPrepared = false;
        } else {
            GameObject& line = Event_Text->gameObject();
            Text_Script = line.GetComponent<UI_Text_Control_CS>();
            // Events that share a text line reuse one component, which is added only if the line
            // has none yet.
            if (!Text_Script) Text_Script = line.AddComponent<UI_Text_Control_CS>();
        }
        break;
    case 2:
    case 3:
        if (!Trigger_Itself_Flag) {
            ToRoots(Target_Tanks);
            isPrepared = AnySet(Target_Tanks);
        }
        break;
    case 4:
        if (!dynamic_cast<Artillery_Fire_CS*>(Artillery_Script.get()) || !Artillery_Target) isPrepared = false;
        break;
    default: break;
    }
}

bool Event_Controller_CS::Destruction_Met() const {
    // With OR a single finished tank is enough, provided it has no respawns left; a finished root
    // without a tank identity counts too.
    if (Operator_Type == 1) {
        for (const ObjectRef& r : Trigger_Tanks)
            if (Finished(r)) {
                const Tank_ID_Control_CS* t = TankOf(r);
                if (!t || t->ReSpawn_Times == 0) return true;
            }
        return false;
    }
    // Empty entries are left out of the count: with three listed and one empty, two finished tanks
    // satisfy the all rule, and set > 0 stops an empty list from passing. Without the all rule
    // Necessary_Num decides, so 2 finished of 3 is enough when it is 2. One finished tank that
    // will respawn blocks either result.
    int set = 0, finished = 0;
    for (const ObjectRef& r : Trigger_Tanks) {
        if (!r) continue;
        set++;
        if (!Finished(r)) continue;
        if (HasRespawns(r)) return false;  // it comes back: not destroyed yet
        finished++;
    }
    return All_Trigger_Flag ? (set > 0 && finished == set) : finished >= Necessary_Num;
}

void Event_Controller_CS::Update() {
    if (!isPrepared) return;
    if (Trigger_Type == 0) {
        currentTime += Time::deltaTime();
        if (currentTime < Trigger_Time) return;
        isPrepared = false;
        currentTime = 0;
        Fire();
    } else if (Trigger_Type == 1 && Destruction_Met()) {
        isPrepared = false;
        Fire();
    }
}

void Event_Controller_CS::Detect_Collider(GameObject* root) {
    if (!isPrepared || !root) return;
    const bool itself = (Event_Type == 2 || Event_Type == 3) && Trigger_Itself_Flag;
    if (Trigger_Setting_Type == 1 || Trigger_Setting_Type == 2) {
        const bool friendly = root->CompareTag("Player");
        // Setting 2 wants the Player tag and setting 1 wants its absence: for a root with another
        // tag friendly is false, so setting 1 goes on and setting 2 returns.
        if (friendly != (Trigger_Setting_Type == 2)) return;
        if (itself) {
            if (Target_Tanks.empty()) Target_Tanks.resize(1);
            Target_Tanks[0] = ObjectRef(root);
        }
        // isPrepared stays true here, so a settings or removal event keeps its object and acts
        // again on the next matching entry.
        Fire();
        return;
    }
    auto hit = std::find(Trigger_Tanks.begin(), Trigger_Tanks.end(), ObjectRef(root));
    if (hit == Trigger_Tanks.end()) return;
    if (Operator_Type == 1) {
        isPrepared = false;
        // The tank becomes the target and its trigger entry is cleared, so it cannot fire the
        // event again. The event stays armed while other entries remain: with two different tanks
        // listed it fires for each in turn and deletes itself after the second.
        if (itself) {
            if (Target_Tanks.empty()) Target_Tanks.resize(1);
            Target_Tanks[0] = *hit;
            *hit = nullptr;
            isPrepared = AnySet(Trigger_Tanks);
        }
        Fire();
        return;
    }
    *hit = nullptr;
    // An entry stays cleared even if its tank leaves again, so arrivals add up over time and the
    // tanks need not be inside together. With three listed and Necessary_Num 2, the second arrival
    // makes two empty entries and fires.
    const int empty = int(std::count_if(Trigger_Tanks.begin(), Trigger_Tanks.end(), [](const ObjectRef& r) { return !r; }));
    if (All_Trigger_Flag ? !AnySet(Trigger_Tanks) : empty >= Necessary_Num) {
        isPrepared = false;
        Fire();
    }
}

void Event_Controller_CS::Fire() {
    for (const Ref<Event_Controller_CS>& e : Useless_Events)
        if (e) Destroy(&e->gameObject());
    for (const Ref<Event_Controller_CS>& e : Disabled_Events)
        if (e) e->SetEnabled(true);
    // Cleared so that an event which stays armed does not process the linked events again when it
    // next fires.
    Useless_Events.clear();
    Disabled_Events.clear();
    switch (Event_Type) {
    case 0:
        // The tank takes this spawn point's settings when it is created (Tank_ID_Control_CS).
        Prefab_Object.Instantiate(transform().position(), transform().rotation(), &transform());
        // Only the component goes: the new tank is a child of this object and would be removed
        // along with it.
        Destroy(this);
        return;
    case 1:
        if (UI_Text_Control_CS* text = Text_Script.get()) text->Receive_Text(Event_Message, Event_Message_Color, Event_Message_Time);
        Destroy(&gameObject());
        return;
    case 2:
        Change_Settings();
        if (!isPrepared) Destroy(&gameObject());
        return;
    case 3:
        Remove_Targets();
        if (!isPrepared) Destroy(&gameObject());
        return;
    case 4:
        // The script may have gone since Start checked it; the event is then removed without a
        // barrage.
        if (auto* artillery = dynamic_cast<Artillery_Fire_CS*>(Artillery_Script.get())) {
            artillery->Fire(Artillery_Target.get(), Artillery_Num);
            // A barrage run from this same object would stop with it: then only the event goes.
            if (&artillery->gameObject() == &gameObject()) {
                Destroy(this);
                return;
            }
        }
        Destroy(&gameObject());
        return;
    default: Destroy(&gameObject()); return;
    }
}

// The same values are written to up to two holders below each target root, the event point and the
// tank identity, and the AI is then handed this event. Each is skipped if absent, so a new setting
// has to be added to both copy blocks.
void Event_Controller_CS::Change_Settings() {
    for (const ObjectRef& target : Target_Tanks) {
        GameObject* root = target.get();
        if (!root) continue;
        if (auto* spawn = root->GetComponentInChildren<Event_Controller_CS>(true)) {
            spawn->WayPoint_Pack = New_WayPoint_Pack;
            spawn->Patrol_Type = New_Patrol_Type;
            spawn->Follow_Target = New_Follow_Target;
            spawn->No_Attack = New_No_Attack;
            spawn->Visibility_Radius = New_Visibility_Radius;
            spawn->Approach_Distance = New_Approach_Distance;
            spawn->OpenFire_Distance = New_OpenFire_Distance;
            spawn->Lost_Count = New_Lost_Count;
            spawn->Face_Enemy = New_Face_Enemy;
            spawn->Face_Offest_Angle = New_Face_Offest_Angle;
        }
        if (Tank_ID_Control_CS* t = TankOf(target)) {
            t->WayPoint_Pack = New_WayPoint_Pack;
            t->Patrol_Type = New_Patrol_Type;
            t->Follow_Target = New_Follow_Target;
            t->No_Attack = New_No_Attack;
            t->Visibility_Radius = New_Visibility_Radius;
            t->Approach_Distance = New_Approach_Distance;
            t->OpenFire_Distance = New_OpenFire_Distance;
            t->Lost_Count = New_Lost_Count;
            t->Face_Enemy = New_Face_Enemy;
            t->Face_Offest_Angle = New_Face_Offest_Angle;
            // Without the flag the tank keeps the respawns it has left, while the fields above are
            // overwritten regardless.
            if (Renew_ReSpawn_Times_Flag) t->ReSpawn_Times = New_ReSpawn_Times;
        }
        if (auto* ai = root->GetComponentInChildren<AI_CS>(true)) ai->Change_AI_Settings(this);
    }
}

void Event_Controller_CS::Remove_Targets() {
    for (const ObjectRef& target : Target_Tanks) {
        GameObject* root = target.get();
        if (!root) continue;
        // Destroys the event component alone, not its object, and leaves removing the tank to
        // Start_Remove.
        if (auto* spawn = root->GetComponentInChildren<Event_Controller_CS>(true)) Destroy(spawn);
        if (Tank_ID_Control_CS* t = TankOf(target)) t->Start_Remove(0);
    }
}

void Trigger_Collider_CS::Awake() {
    gameObject().SetLayer(Layer_Event_Volume);
    for (Collider* c : GetComponents<Collider>()) c->isTrigger = true;
    if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
}

// Events call this from their Start, and several may share one volume. Registering the same event
// twice would report each entry to it twice.
void Trigger_Collider_CS::Get_Event_Controller(Event_Controller_CS* event) {
    if (event) eventScripts.push_back(event);
}

void Trigger_Collider_CS::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() != Layer_Body) return;
    GameObject* root = &other.transform().root()->gameObject();
    // Loops over a copy because a fired event may lead to another one registering here, which
    // could reallocate the list in mid-loop. Each ref is tested because a destroyed event is not
    // taken off the list.
    for (const Ref<Event_Controller_CS>& e : std::vector<Ref<Event_Controller_CS>>(eventScripts))
        if (e) e->Detect_Collider(root);
}

void Delete_Timer_CS::Start() { Destroy(&gameObject(), Count); }

REGISTER_COMPONENT(Event_Controller_CS,
                   Fields(Trigger_Type, Trigger_Time, Trigger_Setting_Type, Trigger_Num, Trigger_Tanks, Operator_Type,
                          All_Trigger_Flag, Necessary_Num, Trigger_Collider_Script, Useless_Event_Num, Useless_Events,
                          Disabled_Event_Num, Disabled_Events, Event_Type, Event_Text, Event_Message,
                          Event_Message_Color, Event_Message_Time, Spawn_Tank_Flag, Prefab_Object, Tank_ID,
                          Relationship, ReSpawn_Times, Attack_Multiplier, Input_Type, Turn_Type, OverWrite_Flag,
                          WayPoint_Pack, Patrol_Type, Follow_Target, No_Attack, Visibility_Radius, Approach_Distance,
                          OpenFire_Distance, Lost_Count, Face_Enemy, Face_Offest_Angle, AI_State_Text, Tank_Name,
                          ReSpawn_Interval, Remove_Time, Trigger_Itself_Flag, Target_Num, Target_Tanks,
                          New_WayPoint_Pack, New_Patrol_Type, New_Follow_Target, New_No_Attack, New_Visibility_Radius,
                          New_Approach_Distance, New_OpenFire_Distance, New_Lost_Count, New_Face_Enemy,
                          New_Face_Offest_Angle, Renew_ReSpawn_Times_Flag, New_ReSpawn_Times, Artillery_Script,
                          Artillery_Target, Artillery_Num),
                   Operations(Detect_Collider));
REGISTER_COMPONENT(Trigger_Collider_CS, Operations(Get_Event_Controller));
REGISTER_COMPONENT(Delete_Timer_CS, Fields(Count));

}  // namespace Ferrowin::AVK
