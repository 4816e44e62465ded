#include "game/enemies/helicopter.h"

#include "game/combat/health_bar.h"
#include "game/progression/enemy_spawn.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/system.h"

namespace bw {

namespace {

constexpr float kApproachDistance = 100;   // the approach ends within this of the player
constexpr float kCircleAngle = 10;         // circle while the heading is off by more (degrees)
constexpr float kCircleDistance = 10;      // ... and the point is farther than this
constexpr float kCloseInDistance = 15;     // slow down toward the point from this far
constexpr float kFacingAngle = 1;          // facing the player within this (degrees)
constexpr float kEffectLifetime = 3;       // seconds the death effect stays
constexpr float kWreckLifetime = 2;        // seconds from the death to the gunship's removal
constexpr float kBulletLifetime = 3;       // seconds a missed bullet flies

Vector3 Flat(const Vector3& v) { return {v.x, 0, v.z}; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Flight
// ---------------------------------------------------------------------------------------

AI_Helicopter_Attack* AI_Helicopter_Movement::attack() {
    if (!attack_) attack_ = GetComponentInChildren<AI_Helicopter_Attack>(true);
    return attack_.get();
}

float AI_Helicopter_Movement::DrawTurnRate() {
    float r = GlobalRandom().Range(-1.0f, 1.0f);
    // Move small rates 0.5 away from zero so that every circle turns at 0.5 to 1 degree a frame.
    if (Mathf::Abs(r) < 0.5f) r += (r >= 0 ? 0.5f : -0.5f);
    return r;
}

void AI_Helicopter_Movement::ChooseAttackPoint(bool turnRateFirst) {
    Random& rng = GlobalRandom();
    m_Float_RandomTimeMove = rng.Range(4.0f, 6.0f);
    if (turnRateFirst) m_SpeedRotate = DrawTurnRate();
    // The attack plane's position, spread over its renderer's bounds (none: the plane's point,
    // no plane: where the gunship is).
    Vector3 c = transform().position();
    Vector3 s{0, 0, 0};
    if (GameObject* plane = m_Plane_AttackPoint.get()) {
        c = plane->transform().position();
        if (auto* r = plane->GetComponent<MeshRenderer>()) {
            s = r->bounds().size();
        } else if (!warnedNoBounds_) {
            warnedNoBounds_ = true;
            Log::Warning("The attack plane " + plane->name() + " has no mesh renderer; the gunship attacks its centre only");
        }
    }
    circled_ = 0;
    float x = rng.Range(c.x - s.x / 2, c.x + s.x / 2);
    float z = rng.Range(c.z - s.z / 2, c.z + s.z / 2);
    m_Vector3_PointAttack = {x, c.y, z};
    if (!turnRateFirst) m_SpeedRotate = DrawTurnRate();
}

void AI_Helicopter_Movement::FlatLook(const Vector3& q, float fraction) {
    Transform& t = transform();
    Vector3 p = t.position();
    Vector3 dir = Vector3{q.x, p.y, q.z} - p;
    if (dir.sqrMagnitude() <= 0) return;  // straight above or below: no heading to take
    Quaternion goal = Quaternion::LookRotation(dir, t.up());
    t.SetRotation(Quaternion::Slerp(t.rotation(), goal, fraction));
}

void AI_Helicopter_Movement::Accelerate(float dt) { m_SpeedMove = Mathf::Lerp(m_SpeedMove, m_maxSpeedMove, dt * 0.5f); }

void AI_Helicopter_Movement::MoveForward() {
    Transform& t = transform();
    t.SetPosition(t.position() + Flat(t.forward()) * m_SpeedMove);
}

void AI_Helicopter_Movement::Update() {
    Transform* target = m_target.transform();
    const float dt = Time::deltaTime();
    // Speeds are per frame: a paused game (no scaled time) must not let the gunship fly on.
    if (!target || dt <= 0) return;
    Transform& t = transform();
    const Vector3 player = target->position();

    if (!m_isStart) {
        if (Vector3::Distance(t.position(), player) > kApproachDistance) {
            FlatLook(player, dt);
            MoveForward();
            return;
        }
        m_isStart = true;
        if (AI_Helicopter_Attack* a = attack()) a->m_shoot_Complete = false;  // the first burst
        ChooseAttackPoint(true);
        return;
    }

    // Hang still while the burst lasts.
    if (AI_Helicopter_Attack* a = attack(); a && !a->m_shoot_Complete) return;

    if (m_Float_RandomTimeMove >= 0) {  // straight leg
        Accelerate(dt);
        MoveForward();
        m_Float_RandomTimeMove -= dt;
        return;
    }

    const Vector3 p = t.position();
    const Vector3 a{m_Vector3_PointAttack.x, p.y, m_Vector3_PointAttack.z};
    const float distance = Vector3::Distance(a, p);
    if (Vector3::Angle(t.forward(), a - p) > kCircleAngle && distance > kCircleDistance) {  // circling
        Accelerate(dt);
        t.Rotate(Vector3::up(), m_SpeedRotate, Space::World);
        MoveForward();
        numberRandomPos = 0;
        // A point inside the turning circle is never lined up: after a full turn, fly a
        // straight leg away and circle onto it again from farther off.
        circled_ += Mathf::Abs(m_SpeedRotate);
        if (circled_ >= 360) {
            circled_ = 0;
            m_Float_RandomTimeMove = GlobalRandom().Range(4.0f, 6.0f);
        }
        return;
    }
    circled_ = 0;
    if (distance >= kCloseInDistance) {  // closing in
        m_SpeedMove = Mathf::Lerp(m_SpeedMove, m_minSpeedMove, dt / 3);
        MoveForward();
        FlatLook(a, dt * 0.5f);
        return;
    }
    AtPoint(player);
}

void AI_Helicopter_Movement::AtPoint(const Vector3& player) {
    Transform& t = transform();
    const float dt = Time::deltaTime();
    if (Vector3::Angle(t.forward(), Flat(player - t.position())) >= kFacingAngle) {
        m_ContinueMove = false;
        FlatLook(player, dt);
        return;
    }
    // Facing the player: fire here at most once before circling again, or fly on.
    if (GlobalRandom().Range(0, 2) == 1 || numberRandomPos != 0) {
        m_ContinueMove = true;
        numberRandomPos++;
        ChooseAttackPoint(false);
    } else if (!m_ContinueMove) {
        numberRandomPos = 1;
        if (AI_Helicopter_Attack* a = attack()) a->m_shoot_Complete = false;
        ChooseAttackPoint(false);
    }
    if (m_ContinueMove) {
        Accelerate(dt);
        t.Rotate(Vector3::up(), m_SpeedRotate, Space::Self);
        MoveForward();
    }
}

// ---------------------------------------------------------------------------------------
// Bursts
// ---------------------------------------------------------------------------------------

void AI_Helicopter_Attack::Start() {
    if (!m_Class_MovementHelicopter) m_Class_MovementHelicopter = GetComponent<AI_Helicopter_Movement>();
    m_Float_FireCoutDown = m_Time_CoutFireRate;
    m_Float_CoutDownFireRate = m_Float_TimeBetweenFire;
    m_RateFire = m_Int_FireRate;
}

void AI_Helicopter_Attack::Update() {
    AI_Helicopter_Movement* move = m_Class_MovementHelicopter.get();
    if (!move || !move->m_target) return;
    const float dt = Time::deltaTime();
    if (m_Float_FireCoutDown <= 0 && !m_shoot_Complete) FireStep(dt);
    else m_Float_FireCoutDown -= dt;
}

void AI_Helicopter_Attack::FireStep(float dt) {
    if (m_RateFire <= 0) {  // the burst is over
        m_shoot_Complete = true;
        m_RateFire = m_Int_FireRate;
        m_Float_FireCoutDown = m_Time_CoutFireRate;
        if (AI_Helicopter_Movement* move = m_Class_MovementHelicopter.get()) move->m_ContinueMove = true;
        return;
    }
    if (m_Float_CoutDownFireRate >= 0) {
        m_Float_CoutDownFireRate -= dt;
        return;
    }
    FireBullet();
    m_Float_CoutDownFireRate = m_Float_TimeBetweenFire;
    m_RateFire--;
}

void AI_Helicopter_Attack::FireBullet() {
    Transform* muzzle = m_Transform_PointAttack.transform();
    if (!muzzle) muzzle = &transform();
    const Vector3 from = muzzle->position();
    GameObject* bullet = m_Object_Bullet ? m_Object_Bullet.Instantiate(from, Quaternion::LookRotation(muzzle->forward()))
                                         : nullptr;
    const float k = GlobalRandom().Range(0.9f, 1.1f);
    if (!bullet) return;
    Transform* target = m_Class_MovementHelicopter ? m_Class_MovementHelicopter->m_target.transform() : nullptr;
    if (!target) return;
    if (auto* body = bullet->GetComponent<Rigidbody>())
        body->AddForce((target->position() - from).normalized() * k * m_Float_Speed_Bullet, ForceMode::Force);
}

// ---------------------------------------------------------------------------------------
// Bullet
// ---------------------------------------------------------------------------------------

void BulletHelicopter::Awake() { Destroy(&gameObject(), kBulletLifetime); }

void BulletHelicopter::OnCollisionEnter(const Collision& c) {
    // Once destroyed the bullet hears no more contacts, so touching several colliders of the
    // player in one step still hurts once.
    if (!c.gameObject) return;
    GameObject& root = c.gameObject->transform().root()->gameObject();
    if (!root.CompareTag("Player")) return;
    auto* health = root.GetComponent<fps::DamageHandler>();
    if (!health) health = root.GetComponentInChildren<fps::DamageHandler>();
    if (health) health->Damage(kDamage);
    Destroy(&gameObject());
}

// ---------------------------------------------------------------------------------------
// Death
// ---------------------------------------------------------------------------------------

void HandleGunshipDeath(HealthComponent& health) {
    GameObject& heli = health.gameObject();
    Transform& t = heli.transform();
    auto* move = heli.GetComponent<AI_Helicopter_Movement>();
    // A downed gunship neither flies nor fires in the 2 s before it goes.
    if (move) move->SetEnabled(false);
    if (auto* attack = heli.GetComponent<AI_Helicopter_Attack>()) attack->SetEnabled(false);

    if (Transform* model = t.GetChild(0)) model->gameObject().SetActive(false);
    if (auto* audio = heli.GetComponent<AudioSource>()) {
        audio->loop = false;
        audio->Stop();
        if (!health.gunshipDeathSound().empty()) audio->PlayOneShot(health.gunshipDeathSound());
    }
    if (const TemplateRef& fx = health.gunshipDeathEffect())
        if (GameObject* effect = fx.Instantiate(t.position(), Quaternion::identity())) Destroy(effect, kEffectLifetime);

    if (EnemySpawn* spawn = EnemySpawn::m_Instance.get()) {
        spawn->m_int_number_AI--;
        spawn->numberHelicopter--;
        if (spawn->numberHelicopter >= 1) spawn->CreateHelicopter();
        // The last counted enemy ends the wave at once (no delay, no time-scale test).
        if (spawn->m_int_number_AI <= 0) spawn->EndWave();
    }
    Destroy(&heli, kWreckLifetime);
}

REGISTER_COMPONENT(AI_Helicopter_Movement,
                   Fields(m_target, m_SpeedMove, m_randomMove, m_Plane_AttackPoint, m_SpeedRotate, m_maxSpeedMove,
                          m_minSpeedMove, m_ContinueMove));
REGISTER_COMPONENT(AI_Helicopter_Attack,
                   Fields(m_Float_Speed_Bullet, m_Object_Bullet, m_Transform_PointAttack, m_Class_MovementHelicopter,
                          m_Int_FireRate, m_Time_CoutFireRate, m_Float_TimeBetweenFire, m_shoot_Complete));
REGISTER_COMPONENT(BulletHelicopter);

}  // namespace bw
