#pragma once
// UI_Text_Control_CS: the event message line (on a text element). Messages queue up and show
// one at a time in arrival order: each fades in over Fade_In_Time, holds for its own display
// time and fades out over Fade_Out_Time. A message that arrives while another is on screen
// cuts that one's hold short (the wait flag stays set until a hold sees it).
#include "platform/scene.h"

#include <deque>
#include <string>

namespace bw {
class Text;
}

namespace Ferrowin::AVK {

struct TextProp {
    std::string textString;
    bw::Color textColor{1, 1, 1, 1};
    float displayTime = 0;
    TextProp(std::string text, bw::Color color, float time)
        : textString(std::move(text)), textColor(color), displayTime(time) {}
};

class UI_Text_Control_CS : public bw::Behaviour {
public:
    float Fade_In_Time = 1;
    float Fade_Out_Time = 1;

    /// Queues a message: its text, colour (r, g, b, a) and hold time in seconds.
    void Receive_Text(const std::string& text, const bw::Color& color, float time);

    bool Is_Displaying() const { return isDisplaying; }
    bool Is_Waiting() const { return isWaiting; }
    size_t Queued() const { return textList.size(); }

    void Awake() override;
    void Update() override;

private:
    enum class Phase { Idle, Fade_In, Hold, Fade_Out };
    void Set_Alpha(float a);

    bw::Ref<bw::Text> thisText;
    std::deque<TextProp> textList;
    bool isDisplaying = false;
    bool isWaiting = false;
    Phase phase = Phase::Idle;
    float t = 0;
};

}  // namespace Ferrowin::AVK
