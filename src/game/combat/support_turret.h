#pragma once
// The support turret the player can buy: it picks the first living soldier or tank within
// 50 m, slews its base onto it over about a second, tilts its gun and fires bursts of
// physical bullets whose damage and first burst size come from the stored profile.
//
// Switching it on and off is a plain activation of the turret's object: the loadout
// activates it at battle start when the support upgrade is owned, and every part (targeting,
// aiming, firing) starts from its own life-cycle calls, reading the profile then.
//
// Four parts cooperate on the turret's object: TurretControl finds and drops targets,
// TurretRotate aims, TurretShoot fires, TurretBullet (on each bullet) does the damage.
#include "platform/scene.h"

#include <string>

namespace bw {

class AudioSource;
class TurretRotate;
class TurretShoot;

/// The data the turret's parts share.
struct TurretData {
    BW_RECORD(TurretData)
    float m_Float_FireRate = 1;       ///< base pause between bursts, seconds
    ObjectRef m_Transform_Point;      ///< the muzzle: bullets leave along its up; its first child flashes
    ObjectRef m_Transform_Target;     ///< the current target (a destroyed one reads as none)
    ObjectRef m_Transform_TurretBase; ///< turns horizontally
    ObjectRef m_Transform_TurretGun;  ///< tilts
};

/// Range of the target search, metres. A target that walks beyond it stays the target.
constexpr float kTurretRange = 50;

class TurretControl : public Behaviour {
public:
    int m_LayerCheck = 0;             ///< the layers searched for targets
    TurretData m_Class_Data;
    Ref<TurretRotate> m_Class_TurretRotate;
    Ref<TurretShoot> m_Class_TurretShoot;

    /// The base has slewed onto the target (progress at least 0.99) and a target is named.
    bool Func_Check_Can_Shoot() const;

    void Update() override;
};

/// Whether a target is out of the fight: a dead soldier (its controller's death mark, or its
/// health spent) or a part of a tank marked dead.
bool TurretTargetIsDown(GameObject& target);

class TurretRotate : public Behaviour {
public:
    Ref<TurretControl> m_Class_TurretControl;
    std::string m_String_NowTarget;            ///< the name of the target being aimed at
    float m_Float_TimeLerp_TurretBase = 0;     ///< base slew progress, 0..1

    void Update() override;

private:
    void SlewBase(TurretData& data, const Vector3& target);
    void TiltGun(TurretData& data, const Vector3& target);
};

class TurretShoot : public Behaviour {
public:
    float m_Float_Speed_Bullet = 1000;          ///< force given to each bullet
    TemplateRef m_Object_Bullet;                ///< a bullet with TurretBullet and a rigid body
    Ref<TurretControl> m_Class_TuretControl;
    int m_Int_FireRate = 5;                     ///< bullets in every burst after the first
    float m_Float_TimeBetweenFire = 0.5f;       ///< seconds between the bullets of a burst
    int m_LayerCheck = 0;                       ///< carried; not read
    int dame = 0;                               ///< carried; bullets take their damage from the profile

    /// Bullets left in the current burst, and the two countdowns (for tests and readouts).
    int bulletsLeftInBurst() const { return m_RateFire; }
    float burstCountdown() const { return m_Float_FireCoutDown; }

    void Start() override;
    void Update() override;

private:
    void FireStep();
    void FireOne(TurretData& data);
    float m_Float_FireCoutDown = 0;
    int m_RateFire = 0;
    float m_Float_CoutDownFireRate = 0.1f;
    Ref<AudioSource> m_audioSource;
};

/// A turret bullet: its trigger does the damage as it leaves what it passed through. A
/// soldier ("AI") loses `dame` and the bullet ends there; a tank part ("Tank") takes the
/// small-arms hit (15000 off, the kill counted once, then Breaker 20000) and the bullet flies
/// on. It goes after 3 s.
class TurretBullet : public Behaviour {
public:
    int dame = 1;

    void Awake() override;
    void OnTriggerExit(Collider& other) override;

private:
    bool spent_ = false;
};

}  // namespace bw
