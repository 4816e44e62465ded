#pragma once
// Small pieces of the menu: the coin balance and frame rate read-outs, the ammunition check
// and the splash screen's marker.
#include "platform/loop.h"
#include "platform/scene.h"

#include <string>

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

/// Gives its ammunition type (by name) a magazine of 50 at start.
class Test : public Behaviour {
public:
    std::string m_ammoType;
    void Start() override;
};

/// Marks the splash screen; it has no behaviour of its own.
class SplashScreen : public Behaviour {};

}  // namespace bw
