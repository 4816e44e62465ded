#include "game/vehicle_kit/body/game_controller.h"

#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/scenes.h"

#include <string>

namespace Ferrowin::AVK {

using namespace bw;

void Game_Controller_CS::Awake() {
    gameObject().SetTag("GameController");
    currentTimeScale = Time_Scale;
    Time::SetTimeScale(Time_Scale);
    Physics::SetGravity({0, Gravity, 0});
    Physics::SetSleepThreshold(0.5f);
    Time::SetFixedDeltaTime(Fixed_TimeStep);
    Operable_Tanks.assign(Tank_Slots, {});
}

void Game_Controller_CS::Receive_ID(Tank_ID_Control_CS* tank) {
    if (!tank) return;
    int& id = tank->Tank_ID;
    if (id < Tank_ID_None || id > Tank_ID_Max) id = Checked_Tank_ID(id, tank->gameObject().name());
    if (id != Tank_ID_None) {
        if (!Operable_Tanks[size_t(id)]) {
            Operable_Tanks[size_t(id)] = tank;
        } else {
            int free = Tank_ID_None;
            for (int i = 1; i < Tank_Slots && free == Tank_ID_None; ++i)
                if (!Operable_Tanks[size_t(i)]) free = i;
            id = free;
            if (free != Tank_ID_None) Operable_Tanks[size_t(free)] = tank;
        }
    }
    TankProp prop;
    prop.topScript = tank;
    prop.bodyScript = tank->GetComponentInChildren<MainBody_Setting_CS>(true);
    if (prop.bodyScript) {
        prop.bodyTransform = ObjectRef(prop.bodyScript->gameObject());
        prop.aiScript = ComponentRef(dynamic_cast<Component*>(
            prop.bodyScript->gameObject().GetComponentInChildren<AI_Drive_Orders>(true)));
    }
    if (tank->Relationship == Relationship_Hostile) hostileTanks.push_back(prop);
    else if (tank->Relationship == Relationship_Friendly) friendlyTanks.push_back(prop);
}

void Game_Controller_CS::Select_Current_ID(int id) {
    if (id < 0 || id >= Tank_Slots || !Operable_Tanks[size_t(id)]) return;
    currentID = id;
    for (const Ref<Tank_ID_Control_CS>& t : Operable_Tanks)
        if (t) Deliver(t->gameObject(), Msg::Receive_Current_ID, id);
}

void Game_Controller_CS::Change_Time_Scale(float step) {
    currentTimeScale = step != 0 ? Mathf::Clamp(currentTimeScale + step, 0.0f, 10.0f) : Time_Scale;
    Time::SetTimeScale(currentTimeScale);
}

void Game_Controller_CS::Update() {
    if (!Input::anyKeyDown()) return;
    for (int i = 1; i <= 9; ++i) {
        const std::string digit = std::to_string(i);
        if (Input::GetKeyDown(digit) || Input::GetKeyDown("[" + digit + "]")) return Select_Current_ID(i);
    }
    if (Input::GetKeyDown("0") || Input::GetKeyDown("[0]")) return Select_Current_ID(10);
    if (Input::GetKeyDown("enter")) return Change_Time_Scale(0);
    if (Input::GetKeyDown("backspace") && !SceneManager::ActiveSceneName().empty())
        SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

REGISTER_COMPONENT(Game_Controller_CS,
                   Fields(Assign_Frequency, Time_Scale, Gravity, Fixed_TimeStep, RC_Cam_Script, Operable_Tanks),
                   Operations(Select_Current_ID, Change_Time_Scale));

}  // namespace Ferrowin::AVK
