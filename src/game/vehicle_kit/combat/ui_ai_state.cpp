/*
 * Turns an AI's action type, sight flag and patience into a line of text with a state, and lets
 * the state pick the text's colour. The per-frame refresh and the death notice both write through
 * Show.
 */
#include "game/vehicle_kit/combat/ui_ai_state.h"

#include "game/vehicle_kit/combat/ai.h"
#include "platform/ui.h"

namespace Ferrowin::AVK {

using namespace bw;

UI_AIState_Control_CS::Line UI_AIState_Control_CS::Line_For(const std::string& tankName, int actionType,
                                                             bool detectFlag, float losingCount) {
    // Action type 0 wins over the sight flag, so a searching AI reads Search even with detectFlag
    // set.
    if (actionType == 0) return {tankName + " = Search", State::Search};
    if (detectFlag) return {tankName + " = Attack", State::Attack};
    // Rounding up means 0.2 left still shows 1; 0 appears only once nothing is left.
    return {tankName + " = Lost : " + std::to_string(Mathf::CeilToInt(losingCount)), State::Lost};
}

void UI_AIState_Control_CS::Awake() {
    thisText = GetComponent<Text>();
    // Taken before Show first recolours the text, because Search has to restore it.
    if (Text* text = thisText.get()) defaultColor = text->color;
}

void UI_AIState_Control_CS::Get_AI(ComponentRef ai) { aiScript = dynamic_cast<AI_CS*>(ai.get()); }

void UI_AIState_Control_CS::Show(const Line& line) {
    Text* text = thisText.get();
    if (!text) return;
    text->SetText(line.text);
    switch (line.state) {
        case State::Search: text->color = defaultColor; break;
        case State::Attack: text->color = Color_Attack; break;
        case State::Lost: text->color = Color_Lost; break;
        case State::Dead: text->color = Color_Dead; break;
    }
}

void UI_AIState_Control_CS::LateUpdate() {
    const AI_CS* ai = aiScript.get();
    if (!ai) return;
    Show(Line_For(ai->Tank_Name, ai->Action_Type, ai->Detect_Flag, ai->Losing_Count));
}

void UI_AIState_Control_CS::Dead() {
    const AI_CS* ai = aiScript.get();
    const std::string name = ai ? ai->Tank_Name : std::string();
    Show({name + " = Dead", State::Dead});
    // Dropping the AI stops LateUpdate from overwriting the Dead line.
    aiScript = nullptr;
}

REGISTER_COMPONENT(UI_AIState_Control_CS, Fields(Color_Attack, Color_Lost, Color_Dead), Operations(Get_AI, Dead));

}  // namespace Ferrowin::AVK
