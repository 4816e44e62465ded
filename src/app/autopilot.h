#pragma once
// Plays a battle through the injected input only, as a player would: drags the look area to
// turn onto the nearest living enemy, holds and releases the fire button, reloads, takes a
// health box when low, presses Next on the continue panel and takes the revive offer once.
// Against a tank it takes the bazooka while rockets are left, and goes back to the gun for
// anything else.
#include "platform/math.h"
#include "platform/scene.h"

#include <string>

namespace bw::app {

class Autopilot {
public:
    /// Decides this frame's input; call before each Engine::Frame.
    void Step();

private:
    struct Aim {
        bool has = false;
        bool visible = false;
        float yawError = 0, pitchError = 0;  // degrees to turn: + right, + up
        bool tank = false;                   // a living tank part
    };
    Aim FindTarget() const;
    void Look(const Aim& aim);
    void Fire(bool want);
    bool Click(const char* operation);
    void ChooseWeapon(const Aim& aim);
    std::string PathOf(const char* operation, bool pointerDown) const;

    bool fingerDown_ = false;
    int finger_ = -1;
    Vector2 fingerAt_{0, 0};
    Vector2 anchor_{-1, -1};
    bool firing_ = false;
    std::string firePath_;
    float panelSeenAt_ = -1;
    float lastHealthBox_ = -10;
    float lastReload_ = -10;
    float lastSwitch_ = -10;
    bool reviveTaken_ = false;
};

}  // namespace bw::app
