#pragma once
// UI_AIState_Control_CS: one AI tank's state line (on a text element): the tank's name and
// " = Search" in the text's own colour, " = Attack" in Color_Attack, " = Lost : " with the
// search ticks of patience left (rounded up) in Color_Lost, and " = Dead" in Color_Dead once
// the hull breaks. The AI hands itself over at start-up (Get_AI); the line is refreshed after
// every frame while the AI lives and keeps its last text afterwards.
#include "platform/scene.h"

#include <string>

namespace bw {
class Text;
}

namespace Ferrowin::AVK {

class AI_CS;

class UI_AIState_Control_CS : public bw::Behaviour {
public:
    bw::Color Color_Attack = bw::Color::red();
    bw::Color Color_Lost = bw::Color::magenta();
    bw::Color Color_Dead = bw::Color::black();

    /// The state an AI is in, as the line shows it.
    enum class State { Search, Attack, Lost, Dead };
    struct Line {
        std::string text;
        State state = State::Search;
    };
    /// The line for an AI's action type, sight flag and patience left.
    static Line Line_For(const std::string& tankName, int actionType, bool detectFlag, float losingCount);

    /// From the AI at its start-up: the AI this line reports on.
    void Get_AI(bw::ComponentRef ai);
    /// From the AI when the hull breaks.
    void Dead();

    void Awake() override;
    void LateUpdate() override;

private:
    void Show(const Line& line);

    bw::Ref<AI_CS> aiScript;
    bw::Color defaultColor = bw::Color::white();
    bw::Ref<bw::Text> thisText;
};

}  // namespace Ferrowin::AVK
