#pragma once
// The player's look: the drag on the look area turns the body (yaw) and the gun pivot
// (pitch) within fixed limits, and the revive after a rewarded revive.
//
// Angles are Euler degrees in [0, 360): the body's world yaw stays within 65 degrees either
// side of the world's forward (+Z), the pivot's local pitch within 70 degrees up or down.
// The finger on the look area, a captured mouse (one count is one pixel of drag) and a game
// pad's right stick (kPadLookSpeed degrees a second at full push) all turn the view, scaled by
// the player's look sensitivity and flipped vertically by the inverted look; a stopped game
// (time scale 0) holds it still. The look is applied once per frame, after the look area measured the frame's drag, so each
// pixel of drag turns the view exactly once whatever the frame and physics rates. The look
// area and the player's health, when the scene leaves them empty, are the scene's
// FixedTouchField and the PlayerDamageHandler on this object (looked for at Awake and Start,
// and again on use while still missing).
#include "platform/math.h"
#include "platform/scene.h"

namespace bw::fps {
class PlayerDamageHandler;
}

namespace bw {

class FixedTouchField;

/// Degrees a second of the right stick at full push, at the standard sensitivity.
constexpr float kPadLookSpeed = 120;

class CharacterMovement : public Behaviour {
public:
    static inline Ref<CharacterMovement> m_characterMovement;

    Ref<FixedTouchField> m_fixedTouchField_Rotate;
    float CameraAngleSpeed = 0.1f;   ///< degrees per pixel of drag
    float m_angleX = 0;              ///< last clamped pivot pitch
    float m_angleY = 0;              ///< last clamped body yaw
    Ref<fps::PlayerDamageHandler> m_playerDamageHandler;
    ObjectRef handOfGun;             ///< carries the camera and the gun; turned for pitch
    bool m_isRevive = false;         ///< the next frame revives the player

    /// Turns the view by a drag of `drag` pixels (x right, y up), then clamps it.
    void Look(Vector2 drag);
    /// Revives the player: full health, the HUD's game-over object hidden, the kit's reset.
    void Respawners();
    /// How many times Respawners brought the dead player back in this battle.
    int revives() const { return revives_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    /// This frame's look in pixels of drag, from every source, with the player's settings.
    Vector2 LookDrag();

private:
    FixedTouchField* LookArea();
    fps::PlayerDamageHandler* Health();
    int revives_ = 0;
};

}  // namespace bw
