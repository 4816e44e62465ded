#pragma once
// The first-person kit: the player's body, camera, guns, ammunition, health, HUD and
// explosions, as components that game code configures in data and extends at six fixed
// points.
//
// Contract
// - What it owns. A player rig is one root object carrying PlayerEventHandler (the hub: the
//   activities and the player's state), PlayerInput (what gameplay input may ask for),
//   WeaponHandler (which held weapon is wielded) and PlayerDamageHandler (the player's health).
//   The camera child carries an engine Camera and a FirstPersonCamera. Weapons are the direct
//   children of the handler's holder that carry a FirstPersonWeapon (and, to fire, a
//   WeaponShooter on the same object). The HUD and the crosshair sit on UI objects and find the
//   player themselves when their reference is empty. Any damageable object carries a
//   DamageHandler; projectiles and explosions look for it on the collider's object, then on the
//   object of the collider's rigid body.
// - Activities: Attack, Zoom, Reload, Crouch, Dead. Starting one that may not start returns
//   false and changes nothing; stopping one that is not active does nothing. While Dead is
//   active nothing else starts; starting Dead stops the others. Attack fires the wielded weapon
//   at its fire interval for as long as it stays active; Reload stays active until the reload
//   ends or is stopped (stopping it cancels the reload: no rounds are loaded).
// - Who changes what. Game code starts and stops activities (through PlayerInput, which refuses
//   while gameplay input is off, or PlayerEventHandler directly), wields weapons, sets fields
//   and health, and overrides the hooks. The kit alone counts rounds and runs the reload, the
//   shot clock, the death delay and the game-over latch.
// - Units: seconds of scaled time (Time::time()), metres, degrees; damage and health are floats
//   in the same unit; layer masks are bit masks over layers 0..31 (the default for projectiles
//   is every layer but 2). Fields carry their construction defaults below.
// - Weapon numbers: each FirstPersonWeapon has a number (any int, chosen by data); the weapon
//   cycle and Wield pick weapons by that number. Slots are the 1-based positions of the weapons
//   among the holder's children, 0 meaning "no weapon".
// - Ammunition: a weapon's magazine holds up to capacity() rounds: the capacity of its named
//   AmmoType when that is above 0, else its own magazineSize. A magazine that was never fired or
//   reloaded counts as full, so a capacity set after the weapon was built still fills it. A shot
//   takes one round however many projectiles it throws.
// - Reload animation: the weapon's Animator (on the weapon object or below it) plays the state
//   "Reload" when rounds were left and "Reload2" when the magazine was empty, if the controller
//   has them; FirstPersonWeapon::InReloadState tells whether one is playing.
//
// Extension points. Game components derive from a kit component (registered with
// REGISTER_COMPONENT_DERIVED) and override these virtuals; each is called where noted.
//   1. Weapon cycle: PlayerInput::SetupWeaponCycle (once at Start: fill weaponCycle, e.g. from
//      the stored loadout, and wield its weapon) and PlayerInput::NextWeapon (each change-weapon
//      request).
//   2. Stored weapon stats and health bars: WeaponShooter::ApplyStats (once when the weapon is
//      created: fire interval and damage) and DamageHandler::OnDamaged (after each damage taken,
//      before the death check).
//   3. Death handling and recycling of soldiers and gunships: DamageHandler::OnDeath (after the
//      death sound and death objects; the game schedules its own recycle step from there).
//   4. Explosion kill: Explosion::Kill (once per health component in the radius, at Start).
//   5. The player's integer damage and revive: PlayerDamageHandler::DamageInt and
//      PlayerDamageHandler::Reset.
//   6. Game-over step: Hud::GameStep (every frame) and Hud::OnGameOver (once per death).
#include "platform/loop.h"
#include "platform/scene.h"

#include <string>
#include <string_view>
#include <vector>

namespace bw {
class Camera;
class Image;
class Text;
class Animator;
class Collider;
}  // namespace bw

namespace bw::fps {

class PlayerEventHandler;
class PlayerInput;
class WeaponHandler;
class FirstPersonWeapon;
class WeaponShooter;
class DamageHandler;
class PlayerDamageHandler;
class FirstPersonCamera;
class Hud;

/// Layers hit by default: all but 2 (event volumes).
constexpr int kDefaultLayerMask = ~(1 << 2);

enum class Activity : int { Attack = 0, Zoom = 1, Reload = 2, Crouch = 3, Dead = 4 };
constexpr int kActivityCount = 5;
/// "Attack", "Zoom", "Reload", "Crouch", "Dead".
const char* ActivityName(Activity a);

/// What caused a damage (carried by the pain flash).
enum class DamageType : int { Unknown = 0, Bullet = 1, Explosion = 2, Impact = 3 };

// ---------------------------------------------------------------------------------------
// Ammunition types
// ---------------------------------------------------------------------------------------

/// A named kind of ammunition shared by every weapon that names it, like an asset: it lives
/// for the whole run, across scene loads. Its capacity is those weapons' magazine size.
class AmmoType {
public:
    /// The type of that name, made on first use with capacity 0.
    static AmmoType& Get(std::string_view name);
    /// The type of that name, or nullptr when none was made.
    static AmmoType* Find(std::string_view name);
    /// Forgets every type (tests).
    static void ClearAll();

    /// The name weapons refer to it by.
    const std::string& name() const { return name_; }
    /// Rounds per magazine; 0 or less leaves each weapon's own magazineSize in force.
    int capacity = 0;

    /// Made by Get.
    explicit AmmoType(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

// ---------------------------------------------------------------------------------------
// The player's hub and input
// ---------------------------------------------------------------------------------------

/// The player's event handler: activities, the wielded weapon's state and the pain flash.
class PlayerEventHandler : public Behaviour {
public:
    /// Starts an activity; false when it may not start now (see the contract).
    bool StartActivity(Activity a);
    /// Stops an activity (Reload: cancels the reload in progress).
    void StopActivity(Activity a);
    /// True while the activity runs.
    bool IsActive(Activity a) const { return active_[int(a)]; }
    /// Time::time() at which the activity last started (-1 before it ever did).
    float ActivityStartTime(Activity a) const { return startTime_[int(a)]; }

    /// The weapon handler on this object (nullptr when there is none).
    WeaponHandler* weaponHandler() const;
    /// The player's health on this object (nullptr when there is none).
    PlayerDamageHandler* damageHandler() const;
    /// The first-person camera on this object or below it (nullptr when there is none).
    FirstPersonCamera* firstPersonCamera() const;
    /// The wielded weapon, or nullptr.
    FirstPersonWeapon* CurrentWeapon() const;
    /// The wielded weapon's shooter, or nullptr.
    WeaponShooter* CurrentShooter() const;
    /// Rounds in the wielded weapon's magazine (0 without a shooter).
    int CurrentAmmoCount() const;

    /// Flashes the pain overlay of the HUD showing this player: `amount` of damage from
    /// `source` (may be empty) of type `type`.
    void PainFlash(float amount, ObjectRef source = {}, DamageType type = DamageType::Unknown);
    /// Clears the pain overlay at once.
    void ClearPainFlash();
    /// The HUD bound to this player (set by the HUD when it starts).
    void BindHud(Hud* hud);
    /// A shot of this player took health off a target (`killed`: it brought it to 0). The
    /// kit's shots call it; game code calls it for hits it deals itself.
    void NoteShotLanded(bool killed);
    /// Time::time() of the last landed shot and of the last killing one (-1 before any).
    float lastHitTime() const { return lastHitTime_; }
    float lastKillTime() const { return lastKillTime_; }

    void Awake() override;

private:
    void EndOthersForDeath();
    bool active_[kActivityCount] = {};
    float startTime_[kActivityCount] = {-1, -1, -1, -1, -1};
    float lastHitTime_ = -1;
    float lastKillTime_ = -1;
    mutable Ref<WeaponHandler> weapons_;
    mutable Ref<PlayerDamageHandler> health_;
    mutable Ref<FirstPersonCamera> camera_;
    Ref<Hud> hud_;
};

/// The player's input component: what gameplay input (on-screen buttons, keys, pad) may ask
/// of the player, and the weapon cycle. Lives on the player root beside the event handler.
class PlayerInput : public Behaviour {
public:
    /// Weapon numbers the change-weapon request steps through, and the position in it.
    std::vector<int> weaponCycle;
    int cycleIndex = 0;
    /// Off while the player is dead; the revive reset turns it back on.
    bool allowGameplayInput = true;
    /// Also read the device: "Fire1" held attacks, "Fire2" held zooms, "r" reloads, "c"
    /// toggles crouch, "q" asks for the next weapon.
    bool readDevices = false;

    /// Starts an activity for gameplay input; false while gameplay input is off.
    bool StartActivity(Activity a);
    /// Stops an activity (always allowed).
    void StopActivity(Activity a);
    /// True while the activity runs.
    bool IsActive(Activity a) const;
    /// Wields the held weapon with this number (remembered until it exists); false when no
    /// held weapon has it yet.
    bool Wield(int weaponNumber);

    /// Hook (weapon cycle), run once at Start: fill weaponCycle and wield its weapon at
    /// cycleIndex. Default: when weaponCycle is set, wield weaponCycle[cycleIndex].
    virtual void SetupWeaponCycle();
    /// Hook (weapon cycle), run on a change-weapon request: move to the next weapon. Default:
    /// with a weaponCycle, cycleIndex + 1 wrapping to 0 and wield that number; without one,
    /// wield the next slot of the weapon handler, wrapping to the first.
    virtual void NextWeapon();

    // Operations for UI bindings (also registered by name).
    void StartAttack() { StartActivity(Activity::Attack); }   ///< fire pressed
    void StopAttack() { StopActivity(Activity::Attack); }     ///< fire released
    void StartZoom() { StartActivity(Activity::Zoom); }       ///< zoom in
    void StopZoom() { StopActivity(Activity::Zoom); }         ///< zoom out
    void ToggleZoom();                                        ///< zoom in or out
    void Reload() { StartActivity(Activity::Reload); }        ///< reload the wielded weapon
    void ToggleCrouch();                                      ///< crouch or stand
    void WieldNumber(int weaponNumber) { Wield(weaponNumber); }  ///< Wield by name

    /// The event handler on this object (nullptr when there is none).
    PlayerEventHandler* events() const;
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    mutable Ref<PlayerEventHandler> events_;
};

// ---------------------------------------------------------------------------------------
// Weapons
// ---------------------------------------------------------------------------------------

/// Which held weapon is wielded. Weapons are the direct children of `holder` that carry a
/// FirstPersonWeapon, in child order; wielding one activates it (and its shooter's
/// muzzle-flash object) and deactivates the others (and theirs).
class WeaponHandler : public Behaviour {
public:
    /// The parent of the weapons (empty: this object).
    ObjectRef holder;
    /// Slot wielded when nothing else was asked for: 1-based, 0 = none.
    int startWeapon = 1;

    /// Rebuilds the weapon lists from the holder's children (active or not), clamps
    /// startWeapon to 0..the number of weapons (left as it is while none is held), then
    /// wields the weapon number asked for last when it is held now, else keeps the wielded
    /// weapon when it is still held, else wields startWeapon. Runs at Start (and on first
    /// use); call it again after adding or removing weapons.
    void Refresh();
    /// Number of held weapons (as of the last Refresh).
    int weaponCount() const;
    /// The weapon in slot 1..weaponCount(), or nullptr.
    FirstPersonWeapon* GetWeapon(int slot) const;
    /// Slot of the held weapon with this number (0 when none).
    int FindSlot(int weaponNumber) const;
    /// Wields a slot (0: puts every weapon away); false when out of range.
    bool WieldSlot(int slot);
    /// Wields the held weapon with this number; when none has it, remembers it for the next
    /// Refresh and returns false.
    bool WieldNumber(int weaponNumber);
    /// The wielded slot (0: none).
    int currentSlot() const;
    /// The wielded weapon, or nullptr.
    FirstPersonWeapon* CurrentWeapon() const { return GetWeapon(currentSlot()); }
    /// The wielded weapon's shooter, or nullptr.
    WeaponShooter* CurrentShooter() const;

    void Start() override;

private:
    void EnsureRefreshed() const;
    void Show(int slot, bool on);
    std::vector<Ref<FirstPersonWeapon>> weapons_;
    int current_ = 0;
    int wantedNumber_ = 0;
    bool hasWanted_ = false;
    bool refreshed_ = false;
};

/// A held weapon: its number, its zoom and its animator.
class FirstPersonWeapon : public Behaviour {
public:
    /// The number the weapon cycle and Wield pick it by.
    int number = 0;
    /// Field of view while zoomed (degrees); 0 or less keeps the camera's fieldOfView.
    float zoomFieldOfView = 0;

    /// The shooter on this object (nullptr for a weapon that does not shoot).
    WeaponShooter* shooter() const;
    /// The weapon's animator, on this object or below it (nullptr when none).
    Animator* animator() const;
    /// True while its animator plays "Reload" or "Reload2".
    bool InReloadState() const;
    /// True while the weapon handler has it wielded.
    bool wielded() const { return wielded_; }

private:
    friend class WeaponHandler;
    bool wielded_ = false;
};

/// Fires a weapon: the shot clock, projectiles, recoil, the muzzle flash, the magazine and the
/// reload. Fires while it is wielded and its player's Attack activity is active (or when
/// TryFire is called), at most once per frame: while Attack stays active, shot k leaves in the
/// first frame at or after k x fireInterval from the first, so the rate does not drift with the
/// frame time; a new press waits for the interval since the last shot. Without a projectile
/// template a shot is an instant ray of `range`.
class WeaponShooter : public Behaviour {
public:
    float fireInterval = 0.1f;         ///< seconds between shots
    float triggerDelay = 0;            ///< seconds from trigger to projectile; capped at fireInterval - 0.1
    TemplateRef projectile;            ///< thrown per projectile; empty: instant rays
    int projectileCount = 1;           ///< projectiles per shot
    float spread = 1;                  ///< degrees: largest angle of a projectile off the aim
    float damage = 1;                  ///< carried by every projectile
    float range = 100;                 ///< metres, instant rays only
    int layerMask = kDefaultLayerMask; ///< instant rays only
    ObjectRef spawnPoint;              ///< where projectiles leave (empty: the player's camera, else this object)
    ObjectRef muzzleFlash;             ///< object with a MuzzleFlash, flashed per shot
    Vector3 recoilKick{1.5f, 0.5f, 0}; ///< degrees per shot: x pitch up, y yaw (random side), z roll
    std::string ammoType;              ///< AmmoType name ("" none)
    int magazineSize = 30;             ///< rounds per magazine when the ammo type gives no capacity
    int spareRounds = -1;              ///< rounds carried for reloads; -1 unlimited
    bool autoReload = true;            ///< reload as soon as the magazine runs empty
    float reloadDuration = 1.5f;       ///< seconds
    std::string fireSound;             ///< clip names, played on the object's AudioSource
    std::string dryFireSound;
    std::string reloadSound;

    /// Hook (stored weapon stats), run once when the weapon is created, before the trigger
    /// delay is capped: set fireInterval and damage here. Default: keeps the data's values.
    virtual void ApplyStats() {}

    /// Rounds in the magazine.
    int ammoCount() const;
    /// Rounds a full magazine holds.
    int capacity() const;
    /// Sets the rounds in the magazine (clamped to 0..capacity).
    void SetAmmoCount(int rounds);
    /// The trigger delay in use (after the cap).
    float effectiveTriggerDelay() const { return delay_; }
    /// Time::time() from which the next shot may fire.
    float nextShotTime() const { return nextShot_; }
    /// Shots fired since creation.
    int shotsFired() const { return shots_; }
    /// True while a reload runs.
    bool isReloading() const { return reloading_; }
    /// A round is loaded, no reload runs and the shot clock allows a shot now.
    bool CanFire() const;
    /// The magazine is not full, no reload runs and rounds are left to load.
    bool CanReload() const;
    /// Fires one shot when CanFire; an empty magazine instead plays the dry sound and, with
    /// autoReload, starts the reload. Returns whether a shot left.
    bool TryFire();
    /// Starts a reload when CanReload (through the player's Reload activity when wielded).
    /// Returns whether it started.
    bool BeginReload();
    /// Cancels a reload in progress (no rounds loaded).
    void CancelReload();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    friend class PlayerEventHandler;
    void Shoot(float now);
    void SpawnAll();
    void StartReload();
    void FinishReload();
    Transform& Muzzle() const;
    PlayerEventHandler* player() const;
    mutable Ref<PlayerEventHandler> player_;
    float delay_ = 0;
    float nextShot_ = 0;
    bool holding_ = false;
    bool fresh_ = true;
    int rounds_ = 0;
    int shots_ = 0;
    bool reloading_ = false;
    float reloadEnds_ = 0;
    std::vector<float> pending_;   // spawn times of triggered shots
};

/// Shows a flash for a moment per shot: every renderer and light on its object and below is
/// switched on for `duration`, particle systems there are played.
class MuzzleFlash : public Behaviour {
public:
    float duration = 0.05f;   ///< seconds

    /// Flashes once.
    void Shoot();
    /// True while the flash shows.
    bool isFlashing() const { return flashing_; }

    void Awake() override;
    void Update() override;

private:
    void Show(bool on);
    bool flashing_ = false;
    float ends_ = 0;
};

// ---------------------------------------------------------------------------------------
// Projectiles and explosions
// ---------------------------------------------------------------------------------------

/// A projectile carrying damage. With a Rigidbody on its object it flies physically and hits
/// on contact; without one it moves itself each physics step and checks the segment it
/// travels with a ray (against `layerMask`). A hit on a collider with a health component
/// calls its Damage; the owner's own colliders are never hit.
class Projectile : public Behaviour {
public:
    float speed = 300;                 ///< metres per second along the object's forward
    float lifetime = 3;                ///< seconds, then destroyed
    float damage = 1;                  ///< set by the shooter
    float gravity = 0;                 ///< ray-stepped: times 9.81 m/s^2 downward
    float force = 0;                   ///< impulse given to a rigid body it hits (N s)
    int layerMask = kDefaultLayerMask; ///< ray-stepped: the layers it can hit
    TemplateRef impactEffect;          ///< built at the hit point, +Y along the surface normal
    ObjectRef owner;                   ///< whose colliders it passes through (set by the shooter)

    /// Starts the flight with this velocity (m/s); the shooter calls it, else Start uses
    /// forward x speed.
    void Launch(const Vector3& velocity);
    /// Velocity now (m/s).
    const Vector3& velocity() const { return velocity_; }
    /// True once it hit something (it is destroyed at the end of that frame).
    bool hasHit() const { return hit_; }

    void Start() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const Collision& c) override;

private:
    void Hit(Collider& collider, const Vector3& point, const Vector3& normal);
    Vector3 velocity_{0, 0, 0};
    Vector3 last_{0, 0, 0};   // physical flight: position at the previous step
    bool checked_ = false;
    bool launched_ = false;
    bool hit_ = false;
};

/// Pushes rigid bodies away and runs its kill on every health component in its radius when
/// it starts (once per object).
class Explosion : public Behaviour {
public:
    float radius = 5;                  ///< metres
    int layerMask = -1;                ///< layers searched
    float force = 1000;                ///< impulse at the centre (N s), falling linearly to 0 at the radius
    std::string sound;                 ///< clip played where it goes off
    float lifetime = 0;                ///< seconds until the explosion object is destroyed (0: never)

    /// Hook (explosion kill), run once for each health component within the radius when the
    /// explosion starts. Default: DamageHandler::Kill (death whatever the health).
    virtual void Kill(DamageHandler& victim);
    /// Goes off now (Start does this; later calls do nothing).
    void Explode();
    /// True once it went off.
    bool exploded() const { return exploded_; }

    void Start() override;

private:
    bool exploded_ = false;
};

// ---------------------------------------------------------------------------------------
// Health
// ---------------------------------------------------------------------------------------

/// A health component (damage handler). Death comes once current health is 0 or less: at
/// once, or after a delay drawn in [minDeathDelay, maxDeathDelay]; dying plays deathSound,
/// builds deathObjects at the object's pose and runs OnDeath.
class DamageHandler : public Behaviour {
public:
    float maxHealth = 100;             ///< health points
    /// Set to maxHealth on creation; game code may set it at any time.
    float currentHealth = 100;
    float minDeathDelay = 0;           ///< seconds
    float maxDeathDelay = 0;           ///< seconds
    std::string deathSound;            ///< clip played where the object dies
    std::vector<TemplateRef> deathObjects;  ///< built at the object's pose when it dies
    /// Time::time() of the last damage taken (-1 before any).
    float lastDamageTime = -1;

    /// The damage call: ignored when this component is disabled, its object inactive or its
    /// current health already 0 or less; otherwise records the time, sets current to
    /// min(current - amount, maximum), runs OnDamaged, and declares death at 0 or less.
    void Damage(float amount);
    /// Declares death whatever the health (current becomes at most 0; the death delay still
    /// applies); ignored once dead.
    void Kill();
    /// Death was declared (it may still wait for its delay) and health is 0 or less. Health
    /// set above 0 again (a revive, or the object enabled again) ends the death.
    bool IsDead() const { return dead_ && currentHealth <= 0; }
    /// True while the death delay runs.
    bool IsDying() const { return dying_; }

    /// Hook (health bar), run after every damage that was taken, before the death check.
    virtual void OnDamaged(float /*amount*/) {}
    /// Hook (death handling), run when the object dies, after the death sound and objects.
    /// Default: destroys the object.
    virtual void OnDeath();

    void Awake() override;
    void OnEnable() override;

protected:
    /// Marks the death and runs Die at once or after the death delay.
    void DeclareDeath();
    /// Death sound, death objects, then OnDeath.
    void Die();
    /// Ends a declared death (a pending delayed death is cancelled).
    void Revive();
    /// A death was declared and not ended, whatever the health now.
    bool deathDeclared() const { return dead_; }

private:
    Routine DieLater(float delay, int serial);
    bool dead_ = false;
    bool dying_ = false;
    int serial_ = 0;
};

/// The player's health: the player never goes away on death; the Dead activity starts and
/// gameplay input stops. Death is also noticed every frame, whoever lowered the health.
class PlayerDamageHandler : public DamageHandler {
public:
    /// Hook (integer damage): lowers current health by `amount`. No clamp, no health-bar
    /// step, no death check: the next frame notices a death.
    virtual void DamageInt(int amount);
    /// Hook (revive reset): alive again (health back to maximum if it is 0 or less), the Dead
    /// activity stopped, gameplay input back on, the pain flash cleared.
    virtual void Reset();

    /// Flashes the pain overlay, then the base (none).
    void OnDamaged(float amount) override;
    /// Starts the Dead activity and turns gameplay input off (the object stays).
    void OnDeath() override;

    /// The player's event handler on this object.
    PlayerEventHandler* events() const { return GetComponent<PlayerEventHandler>(); }
    void Update() override;
};

// ---------------------------------------------------------------------------------------
// Camera, crosshair, HUD
// ---------------------------------------------------------------------------------------

/// Drives the engine Camera on its object: field of view (zoom), view sway (shake), recoil and
/// crouch height, as offsets from the pose the object had on creation.
class FirstPersonCamera : public Behaviour {
public:
    float fieldOfView = 60;            ///< degrees, unzoomed (or zoomed by a weapon without its own)
    float zoomSpeed = 12;              ///< per second toward the target field of view; 0 or less snaps
    float shakeSpeed = 0;              ///< sway strength (a slow wander); 0 switches the sway off
    Vector3 shakeAmplitude{10, 10, 0}; ///< sway per axis (pitch, yaw, roll): up to amplitude x speed degrees
    float recoilRecovery = 10;         ///< per second the recoil returns to rest
    float crouchDrop = 0.5f;           ///< metres the camera lowers while crouching
    float crouchSpeed = 6;             ///< per second toward the crouch height

    /// Adds a recoil kick (degrees: x pitch up, y yaw right, z roll).
    void AddRecoil(const Vector3& kickDegrees);
    /// The engine camera on this object.
    Camera* camera() const;
    /// The field of view the camera is moving toward.
    float targetFieldOfView() const;
    /// The recoil offset now (degrees).
    const Vector3& recoil() const { return recoil_; }

    void Awake() override;
    void LateUpdate() override;

private:
    PlayerEventHandler* player() const;
    Vector3 restPosition_{0, 0, 0};
    Quaternion restRotation_{0, 0, 0, 1};
    Vector3 recoil_{0, 0, 0};
    float crouch_ = 0;
    mutable Ref<PlayerEventHandler> player_;
};

/// The crosshair: an Image that hides itself while zoomed (when asked to) and while dead, and
/// shows `texture` when set.
class Crosshair : public Behaviour {
public:
    Ref<PlayerEventHandler> player;    ///< empty: the player found in the scene
    Ref<Image> image;                  ///< empty: the Image on this object
    std::string texture;               ///< sprite shown ("" keeps the image's own)
    bool hideWhileZoomed = true;       ///< hidden while the Zoom activity runs

    /// True when it is shown this frame.
    bool shown() const { return shown_; }
    void LateUpdate() override;

private:
    bool shown_ = true;
    Ref<PlayerEventHandler> found_;
};

/// The HUD: health and ammunition texts, the pain flash, and the per-frame game step that
/// shows the game-over object once per death.
class Hud : public Behaviour {
public:
    Ref<PlayerEventHandler> player;    ///< empty: the player found in the scene
    Ref<Text> healthText;              ///< whole health points, never below 0
    Ref<Text> ammoText;                ///< rounds, and "/spare" when spare rounds are limited
    ObjectRef gameOverObject;          ///< shown by the game-over step
    Ref<Image> painImage;              ///< full-screen overlay; its alpha follows the flash
    Color painColor{0.8f, 0, 0, 0.6f}; ///< overlay colour at full flash
    float painPerDamage = 0.1f;        ///< flash added per damage point (full flash is 1)
    float painFade = 1.5f;             ///< flash lost per second

    /// Adds a pain flash (see PlayerEventHandler::PainFlash).
    void Flash(float amount, ObjectRef source, DamageType type);
    /// Clears the pain flash at once.
    void ClearFlash() { flash_ = 0; }
    /// The flash now, 0..1.
    float flashStrength() const { return flash_; }
    /// Degrees from the view's forward to the last flash's source (0 ahead, + to the right).
    float flashDirection() const { return flashDirection_; }
    /// Damage type of the last flash.
    DamageType flashType() const { return flashType_; }

    /// Hook (game-over step), run every frame. Default: OnGameOver when GameOverDue.
    virtual void GameStep();
    /// True once per death: the player's current health is 0 or less, the game-over object is
    /// not active and this death has not been handled.
    bool GameOverDue() const;
    /// Hook (game-over step): the death's game-over handling. Default: shows the game-over
    /// object. Overrides call the base first.
    virtual void OnGameOver();

    /// The player shown: `player`, else the one found in the scene.
    PlayerEventHandler* playerEvents() const;
    void Start() override;
    void Update() override;

private:
    void ShowTexts();
    mutable Ref<PlayerEventHandler> found_;
    bool handled_ = false;
    float flash_ = 0;
    float flashDirection_ = 0;
    DamageType flashType_ = DamageType::Unknown;
};

}  // namespace bw::fps
