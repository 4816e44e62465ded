#pragma once
// The bazooka: one rocket in the tube and a small stock of spare rockets, reloaded by the
// launcher's own animation; and its rocket, a physical projectile that wrecks a tank part
// with one hit, takes 100 off a gunship and splashes soldiers anywhere else.
//
// The launcher lives in the player's rig (the weapon holder's "6Launcher" child, active
// exactly while the bazooka is selected) and the two counters in the battle HUD, which come
// from separate templates: counters the scene leaves empty are the "ReadyText" and
// "StockText" children of the combat controls' bazooka inventory panel, looked for when first
// needed.
//
// The launcher's animation controller has two integer parameters: "Fire" = 1 plays the
// launch, whose end calls Reload; "Reload" = 1 plays the reload, whose event calls
// AnimatorEvent.
#include "platform/scene.h"

#include <string>

namespace bw {

class Animator;
class Rigidbody;
class Text;

class BazookaScript : public Behaviour {
public:
    static inline Ref<BazookaScript> Instance;

    ObjectRef m_pointAttack;            ///< launch point: position, rotation, forward
    TemplateRef m_prefabBullet;         ///< the rocket (BazookaBullet and a rigid body)
    bool m_canAttack = true;            ///< a rocket is loaded and may leave
    int m_nowBulletReady = 1;           ///< rockets in the tube, 0 or 1
    int m_nowBulletInvetory = 10;       ///< spare rockets
    Ref<Text> m_nowBulletReadyText;
    Ref<Text> m_nowBulletInvetoryText;
    std::string m_clipFire;             ///< the launch sound, played on the launcher's audio source

    /// Launches a rocket when one is loaded; nothing otherwise. Called every frame while fire
    /// is held, so holding fire launches exactly one rocket per reload.
    void Fire();
    /// End of the launch animation: "Fire" back to -1 and, with spare rockets, "Reload" := 1.
    void Reload();
    /// The reload animation's event: a rocket from the stock into the tube.
    void AnimatorEvent();
    /// The next wave's refill: 12 spare rockets, and a reload when the tube is empty.
    void ResetBullet();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    Animator* animator() const;
    void ShowReady();
    void ShowStock();
    void FindTexts();
};

/// The rocket. It explodes on its first contact with anything not tagged "Player": a "Tank"
/// part (the vehicle kit's part damage) takes one Breaker of hit energy 2000000 unless its
/// tank is already dead; a "Helicopter" loses 100 health; anything else sets off the splash:
/// 20 within 1 m, 10 within 2 m and 2 within 3 m, once per living health component found
/// on `layerMask`. It then shows its explosion for 1.5 s; untouched, it goes after 6 s.
class BazookaBullet : public Behaviour {
public:
    Ref<Rigidbody> m_rigid;             ///< own body, taken on creation
    int layerMask = 0;                  ///< the layers the splash covers
    ObjectRef m_explosionObject;        ///< activated on impact
    float speed = 200;                  ///< launch force factor (newtons over one physics step)

    /// True once the rocket has exploded.
    bool exploded() const { return exploded_; }

    void Awake() override;
    void OnCollisionEnter(const Collision& c) override;

private:
    void Explode(GameObject& hit);
    void Splash();
    void PlayOwnSound();
    bool exploded_ = false;
};

/// Splash damage of a rocket at `distance` metres from a health component's object.
float RocketSplashDamage(float distance);

/// Hit energy of a rocket on a tank part, and what it takes off a gunship.
constexpr float kRocketHitEnergy = 2000000;
constexpr float kRocketGunshipDamage = 100;

}  // namespace bw
