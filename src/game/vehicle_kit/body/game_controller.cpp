/*
 * Keeps the scene's register of tanks and uses it to hand targets to AI tanks and to decide which
 * tank is current. Receive_ID enters a tank in a numbered slot and a side list, ReSpawn_ReSetting
 * refreshes its record and Remove_Tank takes it out; Update reads the lists on a timer, then polls
 * the debug keys. Awake has to run before a tank registers, because it sizes the slot table that
 * Receive_ID indexes without a size check.
 */
#include "game/vehicle_kit/body/game_controller.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scenes.h"

#include <string>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
/// What keypad plus and minus add to the time scale.
constexpr float kTimeScaleStep = 0.5f;
}  // namespace

void Game_Controller_CS::Awake() {
    gameObject().SetTag("GameController");
    currentTimeScale = Time_Scale;
    Time::SetTimeScale(Time_Scale);
    Physics::SetGravity({0, Gravity, 0});
    Physics::SetSleepThreshold(0.5f);
    Time::SetFixedDeltaTime(Fixed_TimeStep);
    // Eleven empty slots let an ID from 1 to 10 serve directly as the index. Receive_ID leaves
    // slot 0 empty, so selecting ID 0 does nothing.
    Operable_Tanks.assign(Tank_Slots, {});
}

void Game_Controller_CS::Receive_ID(Tank_ID_Control_CS* tank) {
    if (!tank) return;
    // A reference, so a corrected or reassigned ID is written back to the tank itself.
    int& id = tank->Tank_ID;
    if (id < Tank_ID_None || id > Tank_ID_Max) id = Checked_Tank_ID(id, tank->gameObject().name());
    if (id != Tank_ID_None) {
        if (!Operable_Tanks[size_t(id)]) {
            Operable_Tanks[size_t(id)] = tank;
        } else {
            int free = Tank_ID_None;
            // If two tanks ask for ID 3, the second gets the lowest free slot, say 1. With all ten
            // taken, free stays 0 and the tank ends up without a slot.
            for (int i = 1; i < Tank_Slots && free == Tank_ID_None; ++i)
                if (!Operable_Tanks[size_t(i)]) free = i;
            id = free;
            if (free != Tank_ID_None) Operable_Tanks[size_t(free)] = tank;
        }
    }
    TankProp prop;
    Fill_Record(prop, *tank);
    tank->Stored_TankProp = prop;
    // A tank left with ID 0 is still listed here, so it takes part in targeting though it cannot
    // be made current.
    if (std::vector<TankProp>* list = List_Of(*tank)) list->push_back(prop);
}

void Game_Controller_CS::Fill_Record(TankProp& prop, Tank_ID_Control_CS& tank) {
    prop.topScript = &tank;
    prop.bodyScript = nullptr;
    prop.bodyTransform = nullptr;
    prop.aiScript = nullptr;
    // The first body that is not on its way out (a respawn replaces the tree at once).
    for (MainBody_Setting_CS* body : tank.GetComponentsInChildren<MainBody_Setting_CS>(true)) {
        if (body->isDestroying()) continue;
        prop.bodyScript = body;
        prop.bodyTransform = ObjectRef(body->gameObject());
        // AI_Drive_Orders is not itself a Component, so the cast crosses over to the component
        // side of the same object; without an AI it yields null.
        prop.aiScript = ComponentRef(dynamic_cast<Component*>(body->gameObject().GetComponentInChildren<AI_Drive_Orders>(true)));
        break;
    }
}

std::vector<TankProp>* Game_Controller_CS::List_Of(const Tank_ID_Control_CS& tank) {
    if (tank.Relationship == Relationship_Hostile) return &hostileTanks;
    if (tank.Relationship == Relationship_Friendly) return &friendlyTanks;
    return nullptr;
}

void Game_Controller_CS::ReSpawn_ReSetting(TankProp& prop) {
    Tank_ID_Control_CS* tank = prop.topScript.get();
    if (!tank) return;
    Fill_Record(prop, *tank);
    if (std::vector<TankProp>* list = List_Of(*tank))
        for (TankProp& p : *list)
            if (p.topScript == prop.topScript) p = prop;
    tank->Stored_TankProp = prop;
    // Brings the timer to the limit, not past it: the next Update adds its frame time and the one
    // after that assigns.
    assignCount = Assign_Frequency;
}

bool Game_Controller_CS::Remove_Tank(const TankProp& prop) {
    Tank_ID_Control_CS* tank = prop.topScript.get();
    if (!tank) return true;
    const int id = tank->Tank_ID;
    if (id > Tank_ID_None && id < Tank_Slots && Operable_Tanks[size_t(id)].get() == tank) Operable_Tanks[size_t(id)] = nullptr;
    if (std::vector<TankProp>* list = List_Of(*tank))
        std::erase_if(*list, [&](const TankProp& p) { return p.topScript == prop.topScript; });
    if (id == Tank_ID_None || id != currentID) return true;
    for (int i = 1; i < Tank_Slots; ++i)
        if (Operable_Tanks[size_t(i)]) {
            Select_Current_ID(i);
            return true;
        }
    return false;
}

void Game_Controller_CS::Select_Current_ID(int id) {
    if (id < 0 || id >= Tank_Slots || !Operable_Tanks[size_t(id)]) return;
    currentID = id;
    for (const Ref<Tank_ID_Control_CS>& t : Operable_Tanks)
        if (t) Deliver(t->gameObject(), Msg::Receive_Current_ID, id);
    // The remote camera watches whichever tank is current.
    if (Component* rc = RC_Cam_Script.get()) CallOperation(*rc, Msg::Receive_Current_ID, id);
}

void Game_Controller_CS::Change_Time_Scale(float step) {
    currentTimeScale = step != 0 ? Mathf::Clamp(currentTimeScale + step, 0.0f, 10.0f) : Time_Scale;
    Time::SetTimeScale(currentTimeScale);
}

void Game_Controller_CS::Assign_Targets(const std::vector<TankProp>& seekers, const std::vector<TankProp>& targets) {
    for (const TankProp& a : seekers) {
        AI_CS* ai = dynamic_cast<AI_CS*>(a.aiScript.get());
        const Transform* from = a.bodyTransform.transform();
        // A tank without an AI or a body cannot seek, and an AI with Detect_Flag set is not given
        // another target.
        if (!ai || !from || ai->No_Attack || ai->Detect_Flag) continue;
        float best = 10000;
        const TankProp* found = nullptr;
        for (const TankProp& b : targets) {
            Transform* body = b.bodyTransform.transform();
            if (!body || body->root()->gameObject().CompareTag("Finish")) continue;
            const float d = Vector3::Distance(from->position(), body->position());
            // The distance tests come first so that the ray check runs only for a target that
            // would beat the best so far. With a radius of 100 and visible targets at 120, 80 and
            // 90, in that order, only the one at 80 is ray-checked.
            if (d < best && d < ai->Visibility_Radius && ai->RayCast_Check(b)) {
                found = &b;
                best = d;
            }
        }
        if (found) ai->Set_Target(*found);
    }
}

std::vector<TankProp> Game_Controller_CS::Friendly_Targets() const {
    // A copy, because the player must not pile up in friendlyTanks with each assignment.
    std::vector<TankProp> targets = friendlyTanks;
    if (!Player_Target) return targets;
    for (GameObject* o : GameObject::FindGameObjectsWithTag("Player"))
        if (!o->GetComponent<Tank_ID_Control_CS>() && !o->transform().parent()) {
            TankProp player;
            player.bodyTransform = ObjectRef(o);
            targets.push_back(player);
        }
    return targets;
}

void Game_Controller_CS::Update() {
    // With a limit of 3 and frames of 0.5 s, the count reaches 3.5 on the seventh frame and the
    // eighth assigns.
    if (assignCount > Assign_Frequency) {
        assignCount = 0;
        Assign_Targets(friendlyTanks, hostileTanks);
        Assign_Targets(hostileTanks, Friendly_Targets());
    } else {
        assignCount += Time::deltaTime();
    }
    if (!Debug_Keys || !Input::anyKeyDown()) return;
    // Each key branch from here on returns, so one frame handles at most one debug key, the lowest
    // digit first.
    for (int i = 1; i <= 9; ++i) {
        const std::string digit = std::to_string(i);
        if (Input::GetKeyDown(digit) || Input::GetKeyDown("[" + digit + "]")) return Select_Current_ID(i);
    }
    if (Input::GetKeyDown("0") || Input::GetKeyDown("[0]")) return Select_Current_ID(10);
    if (Input::GetKeyDown("[+]")) return Change_Time_Scale(kTimeScaleStep);
    if (Input::GetKeyDown("[-]")) return Change_Time_Scale(-kTimeScaleStep);
    if (Input::GetKeyDown("enter")) return Change_Time_Scale(0);
    if (Input::GetKeyDown("backspace") && !SceneManager::ActiveSceneName().empty())
        SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

REGISTER_COMPONENT(Game_Controller_CS,
                   Fields(Assign_Frequency, Time_Scale, Gravity, Fixed_TimeStep, RC_Cam_Script, Operable_Tanks, Debug_Keys,
                          Player_Target),
                   Operations(Select_Current_ID, Change_Time_Scale));

}  // namespace Ferrowin::AVK
