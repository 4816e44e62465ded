/*
 * Runs a single-shot rocket launcher and the rockets it fires. Fire spawns a rocket, pushes it
 * forward and closes the launcher; the animator is then driven through its "Fire" and "Reload"
 * integers, and AnimatorEvent completes the reload by moving one rocket from stock to tube.
 * m_canAttack links these steps: Fire clears it and AnimatorEvent sets it. A rocket acts on its
 * first collision with anything but the player, hurting a tank part or helicopter directly and
 * otherwise damaging what stands near by distance.
 */
#include "game/combat/bazooka.h"

#include "game/combat/check_ray_camera.h"
#include "game/combat/use_input.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

#include <algorithm>
#include <vector>

namespace bw {

namespace {
constexpr int kStockEachWave = 12;
constexpr float kRocketLifetime = 6;
constexpr float kExplosionSeconds = 1.5f;
constexpr float kSplashRadius = 3;
}  // namespace

// The limits belong to the nearer band: distances of 1, 1.5, 2.5 and 3.2 give 20, 10, 2 and 0.
float RocketSplashDamage(float distance) {
    if (distance <= 1) return 20;
    if (distance <= 2) return 10;
    // Colliders are found by touching the splash sphere; an object whose pivot lies beyond
    // it is out of reach even when its collider's edge comes inside.
    if (distance <= kSplashRadius) return 2;
    return 0;
}

// ---- the launcher ----

Animator* BazookaScript::animator() const {
    if (auto* a = GetComponent<Animator>()) return a;
    return GetComponentInChildren<Animator>(true);
}

// Looks up only the texts still missing and is called before each display update, so a panel that
// appears late is picked up then. Until that time the counts change without being shown.
void BazookaScript::FindTexts() {
    if (m_nowBulletReadyText && m_nowBulletInvetoryText) return;
    UseInput* controls = UseInput::m_input.get();
    Transform* panel = controls ? controls->m_uiInvetoryBazooka.transform() : nullptr;
    if (!panel) return;
    if (!m_nowBulletReadyText)
        if (Transform* t = panel->Find("ReadyText")) m_nowBulletReadyText = t->gameObject().GetComponent<Text>();
    if (!m_nowBulletInvetoryText)
        if (Transform* t = panel->Find("StockText")) m_nowBulletInvetoryText = t->gameObject().GetComponent<Text>();
}

void BazookaScript::ShowReady() {
    FindTexts();
    if (Text* t = m_nowBulletReadyText.get()) t->SetText(std::to_string(m_nowBulletReady));
}

void BazookaScript::ShowStock() {
    FindTexts();
    if (Text* t = m_nowBulletInvetoryText.get()) t->SetText("/" + std::to_string(m_nowBulletInvetory));
}

void BazookaScript::Awake() {
    // The first launcher stays the shared Instance. A later one removes only its own component,
    // not its object.
    if (Instance && Instance.get() != this) {
        Destroy(this);
        return;
    }
    Instance = this;
}

void BazookaScript::OnDestroy() {
    // A duplicate being destroyed must not clear the reference to the launcher that is still in
    // use.
    if (Instance.get() == this) Instance = nullptr;
}

void BazookaScript::Start() {
    ShowStock();
    ShowReady();
}

// Selected again with an empty tube (the reload was cut off when it was put away, and the
// launcher's animation starts over): reload if there is a rocket to load.
void BazookaScript::OnEnable() {
    // A loaded launcher needs nothing; the steps below are for an empty tube only.
    if (m_nowBulletReady != 0) return;
    Animator* a = animator();
    if (!a) return;
    a->SetInteger("Fire", -1);
    if (m_nowBulletInvetory > 0) a->SetInteger("Reload", 1);
}

void BazookaScript::Fire() {
    // This flag alone decides whether a shot is allowed, not the ready count, so the two have to
    // change together here and in AnimatorEvent.
    if (!m_canAttack) return;
    Transform* point = m_pointAttack ? m_pointAttack.transform() : &transform();
    if (m_prefabBullet) {
        GameObject* rocket = m_prefabBullet.Instantiate(point->position(), point->rotation());
        BazookaBullet* bullet = rocket ? rocket->GetComponent<BazookaBullet>() : nullptr;
        // Applied as a force, so for the same `speed` a heavier rocket starts more slowly. Without
        // a rocket or a body nothing is pushed, but the shot below is still spent.
        if (Rigidbody* body = bullet ? bullet->m_rigid.get() : nullptr)
            body->AddForce(point->forward() * bullet->speed, ForceMode::Force);
    }
    if (!m_clipFire.empty())
        if (auto* source = GetComponent<AudioSource>()) source->PlayOneShot(m_clipFire);
    m_nowBulletReady = 0;
    m_canAttack = false;
    ShowReady();
    if (Animator* a = animator()) a->SetInteger("Fire", 1);
}

void BazookaScript::Reload() {
    Animator* a = animator();
    if (!a) return;
    a->SetInteger("Fire", -1);
    // With no stock the animator only leaves its firing state; the launcher stays closed until
    // ResetBullet brings rockets.
    if (m_nowBulletInvetory > 0) a->SetInteger("Reload", 1);
}

// The stock drops here, when loading ends, and not when firing or when the reload starts, so a
// reload that is cut off costs no rocket. From 0 ready and 12 in stock it goes to 1 and 11.
void BazookaScript::AnimatorEvent() {
    m_nowBulletReady = 1;
    m_nowBulletInvetory--;
    ShowReady();
    ShowStock();
    if (Animator* a = animator()) a->SetInteger("Reload", -1);
    m_canAttack = true;
}

void BazookaScript::ResetBullet() {
    // Sets the stock and does not add to it: 5 left becomes 12. A rocket already in the tube is
    // not counted, so 13 shots are then possible.
    m_nowBulletInvetory = kStockEachWave;
    ShowStock();
    ShowReady();
    // A launcher that ran dry has no reload under way, so the new stock has to start one.
    if (!m_canAttack)
        if (Animator* a = animator()) a->SetInteger("Reload", 1);
}

REGISTER_COMPONENT(BazookaScript,
                   Fields(m_pointAttack, m_prefabBullet, m_canAttack, m_nowBulletReady, m_nowBulletInvetory,
                          m_nowBulletReadyText, m_nowBulletInvetoryText, m_clipFire),
                   Operations(Fire, Reload, AnimatorEvent, ResetBullet));

// ---- the rocket ----

void BazookaBullet::Awake() {
    m_rigid = GetComponent<Rigidbody>();
    // Limits the life of a rocket that hits nothing; the count starts when the rocket is created.
    Destroy(&gameObject(), kRocketLifetime);
}

void BazookaBullet::OnCollisionEnter(const Collision& c) {
    // One impact per rocket: several contacts in the same physics step (or a second body
    // touched before the collider is gone) act once.
    if (exploded_ || !c.gameObject || c.gameObject->CompareTag("Player")) return;
    Explode(*c.gameObject);
}

void BazookaBullet::PlayOwnSound() {
    if (auto* source = GetComponent<AudioSource>())
        if (AudioClipPtr clip = source->GetClip()) source->PlayOneShot(clip);
}

void BazookaBullet::Explode(GameObject& hit) {
    // Set before anything else, so that a further contact finds the rocket already spent.
    exploded_ = true;
    if (Rigidbody* body = m_rigid.get()) {
        // Stopped and freed from gravity, the rocket stays at the point of impact, and Splash
        // measures from there.
        body->SetVelocity(Vector3::zero());
        body->SetAngularVelocity(Vector3::zero());
        body->SetUseGravity(false);
    }
    GameObject* explosion = m_explosionObject.get();
    // Switched on before the loops below, which spare whatever hangs under the explosion object.
    if (explosion) explosion->SetActive(true);
    // With the box off, the remaining shell no longer blocks or touches anything while the
    // explosion plays.
    if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
    // The rocket's own look goes; the explosion's stays.
    for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>())
        if (!explosion || !r->transform().IsChildOf(explosion->transform())) r->SetEnabled(false);
    for (TrailRenderer* trail : GetComponentsInChildren<TrailRenderer>()) trail->emitting = false;
    for (ParticleSystem* smoke : GetComponentsInChildren<ParticleSystem>())
        if (!explosion || !smoke->transform().IsChildOf(explosion->transform())) smoke->Stop(false);

    // A direct hit on a tank or helicopter does no splash damage; only the object struck is
    // affected. A tank part already dead gets neither damage nor sound.
    if (hit.CompareTag("Tank")) {
        if (ITankPartDamage* part = hit.GetComponent<ITankPartDamage>()) {
            if (!part->IsDeath()) part->Breaker(kRocketHitEnergy);
        } else {
            PlayOwnSound();
        }
    } else if (hit.CompareTag("Helicopter")) {
        auto* health = hit.GetComponent<fps::DamageHandler>();
        // The collider that was struck may sit on a child of the helicopter, so the health is
        // looked for further up when the object has none.
        if (!health) health = hit.GetComponentInParent<fps::DamageHandler>();
        if (health) health->Damage(kRocketGunshipDamage);
    } else {
        PlayOwnSound();
        Splash();
    }
    // The delay leaves the explosion and its sound time to play out before the object goes.
    Destroy(&gameObject(), kExplosionSeconds);
}

void BazookaBullet::Splash() {
    const Vector3 centre = transform().position();
    // Targets already handled in this blast; without it a body with three colliders would be hurt
    // three times.
    std::vector<fps::DamageHandler*> done;
    for (Collider* collider : Physics::OverlapSphere(centre, kSplashRadius, layerMask)) {
        auto* health = collider->gameObject().GetComponent<fps::DamageHandler>();
        // Only health on the collider's own object counts, and targets already dead are passed
        // over.
        if (!health || health->currentHealth <= 0) continue;
        // A body with several colliders is one target.
        if (std::find(done.begin(), done.end(), health) != done.end()) continue;
        done.push_back(health);
        // Measured to the pivot of the first collider found for that target, not to its nearest
        // surface, so a large body can be touched by the sphere and still take 0.
        float damage = RocketSplashDamage(Vector3::Distance(centre, collider->transform().position()));
        if (damage > 0) health->Damage(damage);
    }
}

REGISTER_COMPONENT(BazookaBullet, Fields(m_rigid, layerMask, m_explosionObject, speed));

}  // namespace bw
