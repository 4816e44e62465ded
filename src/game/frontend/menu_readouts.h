#pragma once
// Small read-outs of the menu: the coin balance and the frame rate.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

class Text;

/// Shows the coin balance every frame.
class ShowUiData : public Behaviour {
public:
    Ref<Text> m_textCoin;
    void Update() override;
};

/// Shows the frame rate, smoothed over about ten frames, on unscaled time (a paused game
/// still has a frame rate).
class ShowFPS : public Behaviour {
public:
    Ref<Text> fpsText;
    float deltaTime = 0;
    void Update() override;
};

}  // namespace bw
