/*
 * Keeps a help text in step with the current tank. Each frame Update either steps the input type
 * on key i or calls Show, which finds the tank through the battle controller and writes the text
 * only when the ID or input type differs from the last one shown. A switch of tank therefore
 * appears without any message.
 */
#include "game/vehicle_kit/body/test_drive_help.h"

#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "platform/input.h"
#include "platform/ui.h"

#include <array>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
// The position is the input type's number, and the array's size is where Next_Input_Type wraps.
constexpr std::array<const char*, 6> Input_Names = {
    "keyboard: W/S or up/down drive, A/D or left/right turn, Z brake",
    "game-pad stick: stick drives and turns, Jump brakes",
    "game-pad triggers: triggers and shoulder buttons drive each track",
    "game-pad stick and triggers: triggers drive, stick turns",
    "mouse: W/S step the speed, A/D turn",
    "mouse, easy keys: W/S drive, A/D turn",
};

Tank_ID_Control_CS* Current_Tank() {
    GameObject* controllerObject = GameObject::FindWithTag("GameController");
    auto* controller = controllerObject ? controllerObject->GetComponent<Game_Controller_CS>() : nullptr;
    if (!controller) return nullptr;
    const int id = controller->Current_ID();
    // The current ID serves as the index into Operable_Tanks; one outside the list means no tank.
    if (id < 0 || size_t(id) >= controller->Operable_Tanks.size()) return nullptr;
    return controller->Operable_Tanks[size_t(id)].get();
}
}  // namespace

std::string Test_Drive_Help::Help_Text(int inputType) {
    // A type without a line here, such as 10 for an AI tank, gets the default type's help.
    const int type = inputType >= 0 && inputType < int(Input_Names.size()) ? inputType : Default_Input_Type;
    return "Input " + std::to_string(type) + ", " + Input_Names[size_t(type)] +
           ". Key I changes the input. Keys 1 to 5 switch tank.";
}

void Test_Drive_Help::Next_Input_Type() {
    Tank_ID_Control_CS* tank = Current_Tank();
    if (!tank) return;
    // Type 5 becomes 6 % 6 = 0. Send_Settings may resolve the result to another type, so Show
    // reads it back from the tank.
    tank->Input_Type = (tank->Input_Type + 1) % int(Input_Names.size());
    tank->Send_Settings();
    Show();
}

void Test_Drive_Help::Start() { Show(); }

void Test_Drive_Help::Update() {
    if (Input::GetKeyDown("i")) return Next_Input_Type();
    Show();
}

void Test_Drive_Help::Show() {
    Tank_ID_Control_CS* tank = Current_Tank();
    Text* text = GetComponent<Text>();
    if (!tank || !text || (tank->Tank_ID == shownID && tank->Input_Type == shownType)) return;
    shownID = tank->Tank_ID;
    shownType = tank->Input_Type;
    text->SetText(Help_Text(shownType));
}

REGISTER_COMPONENT(Test_Drive_Help, Operations(Next_Input_Type));

}  // namespace Ferrowin::AVK
