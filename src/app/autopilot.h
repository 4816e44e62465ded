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
    /// What slows a human player down; the defaults are the autopilot's own quick hands.
    struct Handicap {
        float maxTurnSpeed = 0;      ///< degrees per second the view turns at most (0: 270, a flick)
        float reactionSeconds = 0;   ///< a new target is looked for this long before the view follows
        float aimWobble = 0;         ///< degrees the aim drifts about the target (shots that miss)
        /// An enemy is noticed only once it stands this many pixels tall on a 720-pixel-high
        /// screen (0: every enemy is known wherever it is).
        float noticePixels = 0;
    };
    /// A first-time player on a phone: turns at 90 degrees a second, takes 0.6 s to pick up
    /// each new target, holds the crosshair only within about a degree and does not notice a
    /// soldier smaller than 24 pixels on a 720-pixel screen.
    static Handicap Newcomer() { return {90, 0.6f, 1.0f, 24}; }
    Handicap handicap;

    /// Decides this frame's input; call before each Engine::Frame.
    void Step();

private:
    struct Aim {
        bool has = false;
        bool visible = false;
        float yawError = 0, pitchError = 0;  // degrees to turn: + right, + up
        bool tank = false;                   // a living tank part
        const void* who = nullptr;            // the target's object
        Vector3 at{0, 0, 0};                  // the point aimed at
    };
    Aim FindTarget() const;
    void Look(const Aim& aim);
    void Fire(bool want);
    bool Click(const char* operation);
    void ChooseWeapon(const Aim& aim);
    /// Turns the errors from the view's middle into those of the weapon in hand (the rocket's
    /// line from the launcher, the gun's ray through the crosshair) for a tank.
    void AimWeapon(Aim& aim);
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
    const void* target_ = nullptr;
    float targetSince_ = 0;
    const void* trackedWho_ = nullptr;
    Vector3 trackedPoint_{0, 0, 0};
    Vector3 trackedVelocity_{0, 0, 0};
    float trackedAt_ = -1;
    float rocketSpeed_ = 40;  // m/s until a rocket in flight is seen
};

}  // namespace bw::app
