#include "game/vehicle_kit/combat/ui_text_control.h"

#include "platform/loop.h"
#include "platform/ui.h"

namespace Ferrowin::AVK {

using namespace bw;

void UI_Text_Control_CS::Awake() {
    thisText = GetComponent<Text>();
    if (Text* text = thisText.get()) {
        text->text.clear();
        text->color.a = 0;
    }
}

void UI_Text_Control_CS::Receive_Text(const std::string& text, const Color& color, float time) {
    textList.emplace_back(text, color, time);
    if (isDisplaying) isWaiting = true;
}

void UI_Text_Control_CS::Set_Alpha(float a) {
    if (Text* text = thisText.get()) text->color.a = a;
}

// One step per frame, as a routine would run: each phase loops "while t < its length" with
// one step of the frame time per frame, and a phase that ends goes straight on into the next
// one in the same frame.
void UI_Text_Control_CS::Update() {
    const float dt = Time::deltaTime();
    for (;;) {
        switch (phase) {
            case Phase::Idle: {
                if (textList.empty()) return;
                const TextProp& next = textList.front();
                if (Text* text = thisText.get()) {
                    text->SetText(next.textString);
                    text->color = next.textColor;
                }
                isDisplaying = true;
                phase = Phase::Fade_In;
                t = 0;
                continue;
            }
            case Phase::Fade_In:
                if (t < Fade_In_Time) {
                    Set_Alpha(Mathf::Lerp(0, 1, t / Fade_In_Time));
                    t += dt;
                    return;
                }
                Set_Alpha(1);
                phase = Phase::Hold;
                t = 0;
                continue;
            case Phase::Hold:
                if (t < textList.front().displayTime) {
                    if (isWaiting) {
                        isWaiting = false;
                    } else {
                        t += dt;
                        return;
                    }
                }
                phase = Phase::Fade_Out;
                t = 0;
                continue;
            case Phase::Fade_Out:
                if (t < Fade_Out_Time) {
                    Set_Alpha(Mathf::Lerp(1, 0, t / Fade_Out_Time));
                    t += dt;
                    return;
                }
                Set_Alpha(0);
                textList.pop_front();
                isDisplaying = false;
                phase = Phase::Idle;
                // The next message starts next frame.
                return;
        }
    }
}

REGISTER_COMPONENT(UI_Text_Control_CS, Fields(Fade_In_Time, Fade_Out_Time));

}  // namespace Ferrowin::AVK
