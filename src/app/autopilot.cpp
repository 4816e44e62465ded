#include "app/autopilot.h"

#include "game/combat/bazooka.h"
#include "game/combat/character_movement.h"
#include "game/combat/check_ray_camera.h"
#include "game/combat/fixed_touch_field.h"
#include "game/combat/health_bar.h"
#include "game/combat/use_input.h"
#include "game/enemies/ai_behaviour.h"
#include "game/progression/endless_scene.h"
#include "game/progression/item_data.h"
#include "game/vehicle_kit/body/damage_control.h"
#include "game/vehicle_kit/body/messages.h"
#include "platform/ads.h"
#include "platform/fps_kit.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

#include <algorithm>

namespace bw::app {

namespace {

constexpr float kPixelsPerDegree = 10;   // the look area turns 0.1 degree per pixel
constexpr float kMaxStepPixels = 45;     // a quick but human flick per frame
constexpr float kFireCone = 1.2f;        // degrees off target at which the trigger is pulled

std::string ObjectPath(const GameObject& g) {
    std::string path = g.name();
    for (const Transform* t = g.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

bool Calls(const std::vector<UiBinding>& bindings, const char* operation) {
    for (const UiBinding& b : bindings)
        if (b.operation == operation) return true;
    return false;
}

Camera* ViewCamera() { return Camera::main(); }

/// A point of the screen where the look area is the topmost element, or (-1, -1).
Vector2 LookAnchor() {
    for (float fy : {0.62f, 0.7f, 0.55f, 0.8f})
        for (float fx : {0.5f, 0.4f, 0.6f, 0.3f}) {
            Vector2 p{Screen::width() * fx, Screen::height() * fy};
            GameObject* top = Ui::RaycastTopmost(p);
            if (top && top->GetComponent<FixedTouchField>()) return p;
        }
    return {-1, -1};
}

bool RocketsLeft() {
    const BazookaScript* bazooka = BazookaScript::Instance.get();
    return !bazooka || bazooka->m_nowBulletReady + bazooka->m_nowBulletInvetory > 0;
}

/// Degrees (yaw right, pitch up) of a direction given in a transform's own frame.
Vector2 AnglesTo(const Vector3& local) {
    return {Mathf::Atan2(local.x, local.z) * Mathf::Rad2Deg,
            Mathf::Atan2(local.y, Mathf::Sqrt(local.x * local.x + local.z * local.z)) * Mathf::Rad2Deg};
}

}  // namespace

std::string Autopilot::PathOf(const char* operation, bool pointerDown) const {
    if (pointerDown) {
        for (EventTrigger* t : GameObject::FindObjectsOfType<EventTrigger>())
            if (Calls(t->onPointerDown, operation)) return ObjectPath(t->gameObject());
        return {};
    }
    for (Button* b : GameObject::FindObjectsOfType<Button>())
        if (b->isActiveAndEnabled() && b->interactable && Calls(b->onClick, operation)) return ObjectPath(b->gameObject());
    return {};
}

bool Autopilot::Click(const char* operation) {
    std::string path = PathOf(operation, false);
    return !path.empty() && InputInjector::ClickUi(path);
}

Autopilot::Aim Autopilot::FindTarget() const {
    Aim best;
    Camera* cam = ViewCamera();
    if (!cam) return best;
    Transform& view = cam->transform();
    Vector3 eye = view.position();
    float bestScore = Mathf::Infinity;
    const bool rocketsLeft = RocketsLeft();
    // Soldiers (wave soldiers and patrolling guards) by the chest, gunships and tank parts by
    // their middle.
    struct Candidate {
        Vector3 at;
        Transform* body;
        bool tank;
    };
    std::vector<Candidate> candidates;
    for (HealthComponent* h : GameObject::FindObjectsOfType<HealthComponent>()) {
        if ((!h->m_isMyAI && !h->m_isHelicopter) || h->currentHealth <= 0 || !h->isActiveAndEnabled()) continue;
        candidates.push_back({h->transform().position() + (h->m_isMyAI ? Vector3{0, 1.3f, 0} : Vector3{0, 0, 0}),
                              &h->transform(), false});
    }
    for (GuardHealth* h : GameObject::FindObjectsOfType<GuardHealth>())
        if (h->currentHealth > 0 && h->isActiveAndEnabled())
            candidates.push_back({h->transform().position() + Vector3{0, 1.3f, 0}, &h->transform(), false});
    // A tank by the middle of its hull, or of its turret: the big parts a shot cannot pass
    // over or under at range (a wheel's middle is lower than the crosshair's drop at 60 m).
    for (ITankPartDamage* part : GameObject::FindObjectsOfType<ITankPartDamage>()) {
        auto* c = dynamic_cast<Component*>(part);
        if (auto* kit = dynamic_cast<Ferrowin::AVK::Damage_Control_CS*>(part))
            if (kit->Type != Ferrowin::AVK::Part_Hull && kit->Type != Ferrowin::AVK::Part_Turret) continue;
        Collider* collider = c ? c->GetComponent<Collider>() : nullptr;
        if (!collider || !collider->isActiveAndEnabled() || collider->isTrigger || !c->gameObject().CompareTag("Tank") ||
            part->IsDeath())
            continue;
        candidates.push_back({collider->bounds().center, &c->transform(), true});
    }
    for (const Candidate& cand : candidates) {
        Transform& target = *cand.body;
        Vector3 at = cand.at;
        Vector3 to = at - eye;
        float distance = to.magnitude();
        if (distance < 0.5f) continue;
        if (handicap.noticePixels > 0) {
            const Collider* body = target.gameObject().GetComponent<Collider>();
            const float tall = body ? body->bounds().size().y : 1.8f;
            const float pixels = tall * 720 / (2 * distance * Mathf::Tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad));
            if (pixels < handicap.noticePixels) continue;
        }
        RaycastHit hit;
        bool visible = !Physics::Linecast(eye, at, hit) || hit.transform->IsChildOf(target) ||
                       (hit.transform->root() == target.root());
        // Local view angles: yaw right positive, pitch up positive.
        Vector3 local = view.InverseTransformDirection(to / distance);
        float yaw = Mathf::Atan2(local.x, local.z) * Mathf::Rad2Deg;
        float pitch = Mathf::Atan2(local.y, Mathf::Sqrt(local.x * local.x + local.z * local.z)) * Mathf::Rad2Deg;
        // Visible targets first, then the least turning, then the nearest. Without rockets a tank
        // takes the gun a long while: the soldiers and gunships in sight come first.
        float score = (visible ? 0 : 1000) + (cand.tank && !rocketsLeft ? 500 : 0) + Mathf::Abs(yaw) + Mathf::Abs(pitch) +
                      distance * 0.2f;
        // A player sticks with the enemy being fought rather than jumping between two.
        if (handicap.reactionSeconds > 0 && &target == target_) score -= 30;
        if (score < bestScore) {
            bestScore = score;
            best = {true, visible, yaw, pitch, cand.tank, &target, at};
        }
    }
    return best;
}

void Autopilot::Look(const Aim& aim) {
    if (anchor_.x < 0) anchor_ = LookAnchor();
    if (anchor_.x < 0) return;
    if (!aim.has || (Mathf::Abs(aim.yawError) < 0.2f && Mathf::Abs(aim.pitchError) < 0.2f)) return;
    float most = kMaxStepPixels;
    if (handicap.maxTurnSpeed > 0) most = Mathf::Min(most, handicap.maxTurnSpeed * Time::deltaTime() * kPixelsPerDegree);
    Vector2 step{Mathf::Clamp(aim.yawError * kPixelsPerDegree, -most, most),
                 Mathf::Clamp(aim.pitchError * kPixelsPerDegree, -most, most)};
    if (!fingerDown_) {
        finger_ = InputInjector::FreeFingerId();
        fingerAt_ = anchor_;
        InputInjector::TouchBegin(finger_, fingerAt_);
        fingerDown_ = true;
        return;
    }
    Vector2 next = fingerAt_ + step;
    if (next.x < 20 || next.x > Screen::width() - 20 || next.y < 20 || next.y > Screen::height() - 20) {
        InputInjector::TouchEnd(finger_);  // out of room: lift and start again from the anchor
        fingerDown_ = false;
        return;
    }
    fingerAt_ = next;
    InputInjector::TouchMove(finger_, fingerAt_);
}

void Autopilot::ChooseWeapon(const Aim& aim) {
    UseInput* controls = UseInput::m_input.get();
    const float now = Time::time();
    if (!controls || now - lastSwitch_ < 0.5f) return;
    const bool rocketsLeft = RocketsLeft();
    const bool selected = controls->BazookaSelected();
    if (aim.has && aim.tank && rocketsLeft && !selected) {
        Fire(false);
        if (Click("OnClick_Button_Bazooka")) lastSwitch_ = now;
    } else if (selected && (!aim.has || !aim.tank || !rocketsLeft)) {
        Fire(false);
        if (Click("OnClick_Button_ChangeGun")) lastSwitch_ = now;
    }
}

void Autopilot::AimWeapon(Aim& aim) {
    const float now = Time::time();
    // The target's speed over the last frames, for the rocket's lead on a moving tank.
    if (aim.who != trackedWho_ || now - trackedAt_ > 0.5f) {
        trackedWho_ = aim.who;
        trackedVelocity_ = Vector3::zero();
    } else if (now > trackedAt_) {
        trackedVelocity_ = Vector3::Lerp(trackedVelocity_, (aim.at - trackedPoint_) / (now - trackedAt_), 0.2f);
    }
    trackedPoint_ = aim.at;
    trackedAt_ = now;
    if (!aim.has || !aim.tank) return;
    Camera* cam = ViewCamera();
    UseInput* controls = UseInput::m_input.get();
    const BazookaScript* bazooka = BazookaScript::Instance.get();
    if (!cam) return;
    if (controls && controls->BazookaSelected() && bazooka) {
        // The rocket leaves the launch point along its forward: aim that line, ahead of a
        // tank on the move by the rocket's time of flight.
        for (BazookaBullet* rocket : GameObject::FindObjectsOfType<BazookaBullet>())
            if (Rigidbody* body = rocket->m_rigid.get(); body && !rocket->exploded())
                rocketSpeed_ = Mathf::Max(rocketSpeed_, body->velocity().magnitude());
        const Transform& launch = bazooka->m_pointAttack ? *bazooka->m_pointAttack.transform() : bazooka->transform();
        Vector3 at = aim.at + trackedVelocity_ * (Vector3::Distance(launch.position(), aim.at) / rocketSpeed_);
        Vector3 to = at - launch.position();
        if (to.magnitude() < 0.5f) return;
        Vector2 angles = AnglesTo(launch.InverseTransformDirection(to.normalized()));
        aim.yawError = angles.x;
        aim.pitchError = angles.y;
        return;
    }
    // The gun's ray goes through the crosshair, a little below the screen's middle.
    Transform& view = cam->transform();
    Vector2 ray = AnglesTo(view.InverseTransformDirection(cam->ViewportPointToRay(kCrosshairViewportPoint).direction));
    aim.yawError -= ray.x;
    aim.pitchError -= ray.y;
}

void Autopilot::Fire(bool want) {
    if (firePath_.empty()) firePath_ = PathOf("OnClick_Button_Fire", true);
    if (firePath_.empty() || want == firing_) return;
    firing_ = want ? InputInjector::PressUi(firePath_) : !InputInjector::ReleaseUi(firePath_);
}

void Autopilot::Step() {
    const float now = Time::time();
    // A full-screen ad: an interstitial is closed as soon as it can be, a rewarded ad only once
    // its reward is earned.
    const AdOverlayState ad = AdsOverlay();
    if (ad.showing != AdOverlayKind::None) {
        Fire(false);
        if (ad.closeEnabled && (ad.showing == AdOverlayKind::Interstitial || ad.rewardEarned) &&
            InputInjector::pendingFrames() == 0)
            InputInjector::ClickUi("AdsOverlay/FullScreen/Close");
        return;
    }
    EndlessScene* hud = EndlessScene::m_Instance.get();
    // Continue panel: a short look at the pay, then Next.
    if (hud && hud->m_ContinuePanel && hud->m_ContinuePanel->activeInHierarchy()) {
        Fire(false);
        if (panelSeenAt_ < 0) panelSeenAt_ = Time::unscaledTime();
        if (Time::unscaledTime() - panelSeenAt_ > 1.0f && Click("OnClick_Button_Next")) panelSeenAt_ = -1;
        return;
    }
    panelSeenAt_ = -1;
    CharacterMovement* player = CharacterMovement::m_characterMovement.get();
    fps::PlayerDamageHandler* health = player ? player->m_playerDamageHandler.get() : nullptr;
    if (health && health->currentHealth <= 0) {
        Fire(false);
        // A tap is not a revive: the report counts one only when health comes back.
        if (!reviveTaken_ && Click("Click_Reward_Revive")) reviveTaken_ = true;
        return;
    }
    ItemData* profile = ItemData::m_itemData.get();
    if (health && health->currentHealth < 30 && profile && profile->m_healthBox > 0 && now - lastHealthBox_ > 1) {
        if (Click("OnClick_Button_Health")) lastHealthBox_ = now;
    }
    if (player) {
        auto* events = player->GetComponent<fps::PlayerEventHandler>();
        if (events && events->CurrentShooter() && events->CurrentAmmoCount() == 0 && now - lastReload_ > 2 &&
            !events->IsActive(fps::Activity::Reload)) {
            if (Click("OnClick_Button_ReloadBullet")) lastReload_ = now;
        }
    }
    Aim aim = FindTarget();
    if (aim.who != target_) {
        target_ = aim.who;
        targetSince_ = now;
    }
    if (aim.has && now - targetSince_ < handicap.reactionSeconds) aim.has = false;  // still finding it
    if (aim.has && handicap.aimWobble > 0) {
        // A slow drift about the target, the same for a given moment of the battle.
        aim.yawError += handicap.aimWobble * Mathf::Sin(now * 1.9f);
        aim.pitchError += handicap.aimWobble * 0.6f * Mathf::Cos(now * 1.3f);
    }
    ChooseWeapon(aim);
    AimWeapon(aim);
    Look(aim);
    // A press in the frame of a weapon change reaches the weapon being put away (the gun taken
    // back would stand with fire held but not shooting): press again the frame after.
    const bool switching = lastSwitch_ == now;
    Fire(!switching && aim.has && aim.visible && Mathf::Abs(aim.yawError) < kFireCone &&
         Mathf::Abs(aim.pitchError) < kFireCone);
}

}  // namespace bw::app
