#pragma once
// Helicopter gunships: the flight (approach, straight legs, circling onto random points of the
// attack plane, facing the player, hovering while a burst lasts), the bursts of physical
// bullets, the bullet that hurts the player, and the gunship's death (in helicopter.cpp, see
// HandleGunshipDeath in game/combat/health_bar.h).
//
// Speeds and turn rates of the flight are per frame (units and degrees per frame), the
// interpolation fractions and the countdowns use the scaled frame time. The flight orders a
// burst by clearing AI_Helicopter_Attack::m_shoot_Complete; the attack sets it again, and sets
// AI_Helicopter_Movement::m_ContinueMove, once the burst is over.
#include "platform/scene.h"

#include <string>

namespace bw {

class AI_Helicopter_Attack;

/// Flies the gunship.
class AI_Helicopter_Movement : public Behaviour {
public:
    ObjectRef m_target;              ///< the player (set by the spawner)
    float m_SpeedMove = 0;           ///< current forward speed, units per frame (data: the approach speed)
    bool m_randomMove = false;       ///< carried for data; not read
    ObjectRef m_Plane_AttackPoint;   ///< attack plane; its mesh renderer's bounds are used (set by the spawner)
    float m_SpeedRotate = 0.2f;      ///< turn rate while circling, degrees per frame (re-drawn per point)
    float m_maxSpeedMove = 0;        ///< cruising speed, units per frame
    float m_minSpeedMove = 0;        ///< speed near an attack point, units per frame
    bool m_ContinueMove = true;      ///< keep flying instead of stopping to fire

    /// The approach is over.
    bool isStart() const { return m_isStart; }
    /// The attack point flown to now.
    const Vector3& pointAttack() const { return m_Vector3_PointAttack; }
    /// Attack points passed since the last circling turn.
    int randomPosCount() const { return numberRandomPos; }

    void Update() override;

private:
    AI_Helicopter_Attack* attack();
    /// Draws the straight-leg time, the point on the attack plane and the turn rate.
    void ChooseAttackPoint(bool turnRateFirst);
    float DrawTurnRate();
    /// Turns toward looking at (q.x, P.y, q.z) by interpolating with `fraction`.
    void FlatLook(const Vector3& q, float fraction);
    void Accelerate(float dt);
    void MoveForward();
    void AtPoint(const Vector3& player);

    bool m_isStart = false;
    Vector3 m_Vector3_PointAttack{0, 0, 0};
    float m_Float_RandomTimeMove = 0;
    int numberRandomPos = 0;
    float circled_ = 0;           ///< degrees turned in the current circling
    bool warnedNoBounds_ = false;
    Ref<AI_Helicopter_Attack> attack_;
};

/// Fires bursts of physical bullets at the flight component's target while the gunship hovers.
class AI_Helicopter_Attack : public Behaviour {
public:
    float m_Float_Speed_Bullet = 1000;                  ///< force given to each bullet
    TemplateRef m_Object_Bullet;                        ///< bullet with BulletHelicopter and a rigid body
    ObjectRef m_Transform_PointAttack;                  ///< the gun's muzzle (empty: this object)
    Ref<AI_Helicopter_Movement> m_Class_MovementHelicopter;  ///< the gunship's flight component
    int m_Int_FireRate = 5;                             ///< bullets per burst
    float m_Time_CoutFireRate = 0;                      ///< pause after a burst before the next may start, s
    float m_Float_TimeBetweenFire = 0.5f;               ///< seconds between the bullets of a burst
    bool m_shoot_Complete = true;                       ///< no burst in progress

    /// Bullets left in the current burst.
    int rateFire() const { return m_RateFire; }
    /// Seconds left before the next burst may start.
    float fireCountDown() const { return m_Float_FireCoutDown; }

    void Start() override;
    void Update() override;

private:
    void FireStep(float dt);
    void FireBullet();

    float m_Float_FireCoutDown = 0;
    int m_RateFire = 0;
    float m_Float_CoutDownFireRate = 0.1f;
};

/// A gunship's bullet: takes 2 health from the player it reaches, then goes; otherwise it
/// disappears 3 s after it was fired.
class BulletHelicopter : public Behaviour {
public:
    /// Health taken from the player per bullet.
    static constexpr float kDamage = 2;

    void Awake() override;
    void OnCollisionEnter(const Collision& c) override;
};

}  // namespace bw
