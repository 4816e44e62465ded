#pragma once
// The camera ray: every frame while the player attacks, one ray through the crosshair sprays
// pooled blood on soldiers ("AI") and batters tank parts ("Tank"); soldiers and gunships take
// their damage from the kit's projectiles only. Nothing happens while the wielded gun's
// magazine is empty or the fire button is not held.
//
// Small-arms fire on a tank part (the ray, and the support turret's bullets): 15000 off the
// part's health; when that takes it below 0 the tank is counted once (the destroyed look by
// the message "SetMaterial" to the first child of the part's root, one tank and one enemy off
// the wave spawner, the wave's end when no counted enemy is left and the game is not paused);
// then the part's Breaker with hit energy 20000. Wrecks are left alone.
//
// References the scene leaves empty are looked for at Start, and again on use while missing:
// the main camera, the player (the object tagged "Player", else the first found) for the event
// handler and the input component, the combat controls' live instance for the fire button.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw::fps {
class PlayerEventHandler;
class PlayerInput;
}

namespace bw {

class Camera;
class UseInput;

/// What small-arms fire needs of a tank's breakable part; the vehicle kit's part damage
/// component implements it (health, Breaker, IsDeath of the vehicle damage model).
class ITankPartDamage {
public:
    virtual ~ITankPartDamage() = default;
    /// The part's hit points.
    virtual float GetHealth() const = 0;
    virtual void SetHealth(float health) = 0;
    /// One hit of `hitEnergy`; true when it penetrated the part.
    virtual bool Breaker(float hitEnergy) = 0;
    /// True once the part's tank is marked dead.
    virtual bool IsDeath() = 0;
};

/// Viewport point the camera ray goes through: just below the screen centre, where the
/// crosshair sits.
constexpr Vector3 kCrosshairViewportPoint{0.5f, 0.485f, 0};

/// Hit points small-arms fire takes off a tank part, and the hit energy it then applies.
constexpr float kSmallArmsTankDamage = 15000;
constexpr float kSmallArmsHitEnergy = 20000;

/// Small-arms fire on `hit` when it is a "Tank"-tagged object with a part damage component
/// whose tank is not dead; returns whether the part was hit.
bool SmallArmsTankHit(GameObject& hit);

class CheckRayCamera : public Behaviour {
public:
    Ref<Camera> cam;                      ///< the ray's camera
    int m_layermask = 0;                  ///< layers the ray can hit
    float distance = 100;                 ///< ray length (m)
    Ref<fps::PlayerEventHandler> m_Player;
    Ref<UseInput> m_userInput;
    Ref<fps::PlayerInput> m_playerInput;

    /// Deactivates `obj` after `seconds` of scaled time.
    Routine CallTurnOff(ObjectRef obj, float seconds);

    void Start() override;
    void Update() override;

private:
    fps::PlayerEventHandler* FindPlayer();
    fps::PlayerInput* FindInput();
    UseInput* FindControls();
    void SprayBlood(const Vector3& point);
};

}  // namespace bw
