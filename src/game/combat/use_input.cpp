#include "game/combat/use_input.h"

#include "game/frontend/ads_controller.h"

#include "game/combat/check_ray_camera.h"
#include "game/frontend/game_settings.h"
#include "game/progression/endless_scene.h"
#include "game/progression/item_data.h"
#include "game/progression/wave_panels.h"
#include "game/progression/wave_script.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace bw {

namespace {
constexpr float kSwollenCrosshair = 1.5f;
constexpr float kWeaponCameraFieldOfView = 35;
constexpr float kHealthBoxHealth = 100;
constexpr float kTriggerPressed = 0.5f;   // a trigger pulled halfway counts as held

using Source = ControlBinding::Source;
constexpr ControlBinding kBindings[] = {
    {Source::MouseButton, "", 0, ControlAction::Fire},
    {Source::PadTrigger, "", int(PadAxis::RightTrigger), ControlAction::Fire},
    {Source::MouseButton, "", 1, ControlAction::Zoom},
    {Source::PadTrigger, "", int(PadAxis::LeftTrigger), ControlAction::Zoom},
    {Source::Key, "r", 0, ControlAction::Reload},
    {Source::PadButton, "", int(PadButton::West), ControlAction::Reload},
    {Source::Wheel, "", 0, ControlAction::ChangeGun},
    {Source::Key, "q", 0, ControlAction::ChangeGun},
    {Source::Key, "e", 0, ControlAction::ChangeGun},
    {Source::PadButton, "", int(PadButton::North), ControlAction::ChangeGun},
    {Source::PadButton, "", int(PadButton::RightShoulder), ControlAction::ChangeGun},
    {Source::Key, "b", 0, ControlAction::Bazooka},
    {Source::PadButton, "", int(PadButton::LeftShoulder), ControlAction::Bazooka},
    {Source::Key, "h", 0, ControlAction::Health},
    {Source::PadButton, "", int(PadButton::East), ControlAction::Health},
    {Source::Key, "escape", 0, ControlAction::Pause},
    {Source::Key, "back", 0, ControlAction::Pause},
    {Source::PadButton, "", int(PadButton::Start), ControlAction::Pause},
};

bool Held(const ControlBinding& b) {
    switch (b.source) {
        case Source::Key: return Input::GetKey(b.key);
        case Source::MouseButton: return Input::pointerCaptured() && Input::GetMouseButton(b.code);
        case Source::PadButton: return Input::GetPadButton(PadButton(b.code));
        case Source::PadTrigger: return Input::GetPadAxis(PadAxis(b.code)) >= kTriggerPressed;
        case Source::Wheel: return false;
    }
    return false;
}

/// Presses of the control in this frame (wheel steps count one each).
int Presses(const ControlBinding& b) {
    switch (b.source) {
        case Source::Key: return Input::GetKeyDown(b.key) ? 1 : 0;
        case Source::MouseButton: return Input::pointerCaptured() && Input::GetMouseButtonDown(b.code) ? 1 : 0;
        case Source::PadButton: return Input::GetPadButtonDown(PadButton(b.code)) ? 1 : 0;
        case Source::PadTrigger: return 0;  // held controls only
        case Source::Wheel: return Input::pointerCaptured() ? int(std::lround(std::fabs(Input::mouseScrollDelta().y))) : 0;
    }
    return 0;
}

bool AnyHeld(ControlAction action) {
    for (const ControlBinding& b : kBindings)
        if (b.action == action && Held(b)) return true;
    return false;
}

int AnyPresses(ControlAction action) {
    int n = 0;
    for (const ControlBinding& b : kBindings)
        if (b.action == action) n += Presses(b);
    return n;
}

// The crosshair's place on the screen, where the camera ray aims (viewport units).
constexpr Vector3 kCrosshairPoint{0.5f, 0.485f, 0};

/// True when the camera ray through the crosshair meets a soldier, a tank or a gunship.
bool CrosshairOnEnemy() {
    auto* ray = GameObject::FindObjectOfType<CheckRayCamera>();
    Camera* camera = ray && ray->cam ? ray->cam.get() : Camera::main();
    if (!camera) return false;
    RaycastHit hit;
    float distance = ray ? ray->distance : 100.0f;
    int mask = ray ? ray->m_layermask : Physics::DefaultRaycastLayers;
    if (!Physics::Raycast(camera->ViewportPointToRay(kCrosshairPoint), hit, distance, mask) || !hit.object) return false;
    for (Transform* t = &hit.object->transform(); t; t = t->parent()) {
        const GameObject& o = t->gameObject();
        if (o.CompareTag("AI") || o.CompareTag("Tank") || o.CompareTag("Helicopter")) return true;
    }
    return false;
}

/// Mirrors a HUD control left to right (twice restores it).
void Mirror(RectTransform& r) {
    Vector2 min = r.anchorMin, max = r.anchorMax;
    r.anchorMin.x = 1 - max.x;
    r.anchorMax.x = 1 - min.x;
    r.pivot.x = 1 - r.pivot.x;
    r.anchoredPosition.x = -r.anchoredPosition.x;
    // A text keeps to the same edge of its box: left and right alignments swap.
    if (auto* text = r.gameObject().GetComponent<Text>()) {
        int a = int(text->alignment);
        text->alignment = TextAnchor(a - a % 3 + (2 - a % 3));
    }
}

/// A rectangle that mirrors onto itself (centred or stretched across).
bool Symmetric(const RectTransform& r) {
    return r.anchorMin.x == 1 - r.anchorMax.x && r.pivot.x == 0.5f && r.anchoredPosition.x == 0;
}

/// Mirrors the HUD's controls: its children holding a button or a press area, and everything
/// inside an inventory panel (which may stretch across the screen while its contents do not).
void MirrorControls(Transform& hud) {
    for (Transform* child : hud.children()) {
        GameObject& o = child->gameObject();
        auto* rect = o.GetComponent<RectTransform>();
        if (!rect) continue;
        if (o.name().rfind("Inventory", 0) == 0) {
            if (!Symmetric(*rect)) Mirror(*rect);
            else
                for (Transform* item : child->children())
                    if (auto* r = item->gameObject().GetComponent<RectTransform>()) Mirror(*r);
        } else if (o.GetComponentInChildren<Button>(true) || o.GetComponentInChildren<EventTrigger>(true)) {
            if (!Symmetric(*rect)) Mirror(*rect);  // full-screen panels stay as they are
        }
    }
}

bool ActiveInHierarchy(const ObjectRef& o) {
    GameObject* g = o.get();
    return g && g->activeInHierarchy();
}
}  // namespace

std::span<const ControlBinding> ControlBindings() { return kBindings; }

fps::PlayerEventHandler* FindBattlePlayer() {
    if (GameObject* tagged = GameObject::FindWithTag("Player"))
        if (auto* p = tagged->GetComponent<fps::PlayerEventHandler>()) return p;
    return GameObject::FindObjectOfType<fps::PlayerEventHandler>();
}

// ---- references found when the scene left them empty ----

fps::PlayerInput* UseInput::FindPlayerInput() {
    if (!m_playerInput)
        if (fps::PlayerEventHandler* p = FindBattlePlayer()) m_playerInput = p->GetComponent<fps::PlayerInput>();
    return m_playerInput.get();
}

fps::PlayerDamageHandler* UseInput::FindPlayerHealth() {
    if (!m_playerDamageHandler)
        if (fps::PlayerEventHandler* p = FindBattlePlayer()) m_playerDamageHandler = p->damageHandler();
    return m_playerDamageHandler.get();
}

Transform* UseInput::FindWeaponParent() {
    if (!m_weaponParent)
        if (fps::PlayerEventHandler* p = FindBattlePlayer())
            if (fps::WeaponHandler* h = p->weaponHandler())
                m_weaponParent = h->holder ? h->holder : ObjectRef(&h->gameObject());
    return m_weaponParent.transform();
}

GameObject* UseInput::FindBazooka() {
    if (!m_BazookaObject)
        if (Transform* parent = FindWeaponParent())
            for (Transform* child : parent->children())
                if (child->gameObject().name() == "6Launcher") m_BazookaObject = &child->gameObject();
    return m_BazookaObject.get();
}

Camera* UseInput::FindWeaponCamera() {
    if (!m_weaponCamera)
        if (fps::PlayerEventHandler* p = FindBattlePlayer())
            for (Camera* c : p->GetComponentsInChildren<Camera>(true))
                if (!c->gameObject().CompareTag("MainCamera")) {
                    m_weaponCamera = c;
                    break;
                }
    return m_weaponCamera.get();
}

GameObject* UseInput::FindWaveBanner() {
    if (!m_Object_Way)
        if (auto* wave = GameObject::FindObjectOfType<WaveScript>(true)) m_Object_Way = &wave->gameObject();
    return m_Object_Way.get();
}

// ---- lifecycle ----

void UseInput::Awake() {
    if (m_input && m_input.get() != this) {
        Destroy(&gameObject());
        return;
    }
    m_input = this;
    if (Text* t = m_Text_Health.get()) t->SetText(std::to_string(Settings::GetInt("HealthBox", 0)));
}

void UseInput::Start() {
    GameSettings::Apply();
    FindPlayerInput();
    FindPlayerHealth();
    FindBazooka();
    FindWeaponCamera();
    FindWaveBanner();
}

void UseInput::OnDisable() {
    if (m_input.get() == this) Input::SetPointerCaptured(false);
}

void UseInput::OnDestroy() {
    if (m_input.get() == this) {
        Input::SetPointerCaptured(false);
        m_input = nullptr;
    }
}

bool UseInput::Playing() {
    if (Time::timeScale() <= 0) return false;
    if (PauseCanvas* pause = PauseCanvas::m_pauseCanvas.get(); pause && pause->isPaused()) return false;
    if (EndlessScene* hud = EndlessScene::m_Instance.get())
        if (ActiveInHierarchy(hud->m_ContinuePanel) || ActiveInHierarchy(hud->m_GameOverPanel)) return false;
    return true;
}

// The pointer turns the view while the battle runs with the window in focus and the player
// alive; panels, pause and a held left Alt free it to press what is on screen.
void UseInput::CapturePointer() {
    fps::PlayerInput* in = FindPlayerInput();
    bool alive = !in || in->allowGameplayInput;
    bool focused = !Engine::exists() || !Engine::current().applicationPaused();
    Input::SetPointerCaptured(Input::mousePresent() && focused && alive && Playing() && !Input::GetKey("left alt"));
}

void UseInput::MirrorForHand(bool leftHanded) {
    if (leftHanded == mirrored_) return;
    mirrored_ = leftHanded;
    MirrorControls(transform());
}

void UseInput::ReadControls() {
    GameSettings settings = GameSettings::Load();
    MirrorForHand(settings.leftHanded);
    // A press that closes the pause panel does nothing else: the pad's B is also the health box.
    bool wasPlaying = Playing();
    if (PauseCanvas* pause = PauseCanvas::m_pauseCanvas.get()) {
        bool back = AnyPresses(ControlAction::Pause) > 0 || (pause->isPaused() && Input::GetPadButtonDown(PadButton::East));
        if (back) pause->Back();
    }
    bool playing = wasPlaying && Playing();
    // Releases are honoured whatever the state, so nothing stays latched. One-hand play holds
    // the fire while the crosshair is on an enemy.
    bool fireHeld = playing && (AnyHeld(ControlAction::Fire) || (settings.oneHand && CrosshairOnEnemy()));
    if (fireHeld && !firingByControls_) {
        firingByControls_ = true;
        if (!isFire) OnClick_Button_Fire();
    } else if (!fireHeld && firingByControls_) {
        firingByControls_ = false;
        if (isFire) Stop_Attack();
    }
    bool zoomHeld = playing && AnyHeld(ControlAction::Zoom);
    if (zoomHeld && !zoomingByControls_) {
        zoomingByControls_ = true;
        if (!m_isZoom) OnClick_Button_Zoom();
    } else if (!zoomHeld && zoomingByControls_) {
        zoomingByControls_ = false;
        if (m_isZoom) OnClick_Button_Zoom();  // a gun change may have ended the zoom already
    }
    if (!playing) return;
    if (AnyPresses(ControlAction::Reload) > 0) OnClick_Button_ReloadBullet();
    for (int n = AnyPresses(ControlAction::ChangeGun); n > 0; n--) OnClick_Button_ChangeGun();
    if (AnyPresses(ControlAction::Bazooka) > 0) OnClick_Button_Bazooka();
    if (AnyPresses(ControlAction::Health) > 0) OnClick_Button_Health();
}

void UseInput::Update() {
    ReadControls();
    CapturePointer();
    if (!isFire) return;
    SetCross(true);
    if (Image* image = imageTarget.get()) {
        Transform& t = image->transform();
        if (t.localScale().x <= kSwollenCrosshair)
            t.SetLocalScale(Vector3::Lerp(t.localScale(), Vector3::one() * kSwollenCrosshair, Time::deltaTime()));
    }
    // The bazooka decides by itself whether a rocket leaves; it is asked every frame.
    if (GameObject* bazooka = FindBazooka(); bazooka && bazooka->activeInHierarchy()) bazooka->SendMessage("Fire");
}

// ---- helpers ----

bool UseInput::BazookaSelected() {
    GameObject* bazooka = FindBazooka();
    return bazooka && bazooka->activeInHierarchy();
}

void UseInput::ShowCrosshair(bool on) {
    if (GameObject* cross = m_transformDirection.get()) cross->SetActive(on);
}

void UseInput::SetCross(bool on) {
    if (GameObject* cross = m_transformDirection.get())
        if (auto* animator = cross->GetComponent<Animator>()) animator->SetBool("cross", on);
}

// ---- buttons ----

void UseInput::OnClick_Button_Fire() {
    if (!BazookaSelected())
        if (fps::PlayerInput* in = FindPlayerInput()) in->StartActivity(fps::Activity::Attack);
    isFire = true;
}

void UseInput::Stop_Attack() {
    if (fps::PlayerInput* in = FindPlayerInput()) in->StopActivity(fps::Activity::Attack);
    isFire = false;
    SetCross(false);
    // A single step back toward normal size per release.
    if (Image* image = imageTarget.get()) {
        Transform& t = image->transform();
        if (t.localScale().x >= 1) t.SetLocalScale(Vector3::Lerp(t.localScale(), Vector3::one(), Time::deltaTime()));
    }
}

void UseInput::OnClick_Button_ReloadBullet() {
    if (BazookaSelected()) return;
    if (fps::PlayerInput* in = FindPlayerInput()) in->StartActivity(fps::Activity::Reload);
}

void UseInput::OnClick_Button_Zoom() {
    fps::PlayerInput* in = FindPlayerInput();
    if (m_isZoom) {
        if (in) in->StopActivity(fps::Activity::Zoom);
        ShowCrosshair(true);
        m_isZoom = false;
    } else {
        if (in) in->StartActivity(fps::Activity::Zoom);
        ShowCrosshair(false);
        m_isZoom = true;
    }
}

void UseInput::OnClick_Button_ChangeGun() {
    if (BazookaSelected()) {
        LeaveBazooka();
        return;
    }
    fps::PlayerInput* in = FindPlayerInput();
    if (m_isZoom) {
        m_isZoom = false;
        if (in) in->StopActivity(fps::Activity::Zoom);
    }
    ShowCrosshair(true);
    if (in) in->NextWeapon();
}

void UseInput::LeaveBazooka() {
    if (GameObject* o = m_uiInvetoryNormalGun.get()) o->SetActive(true);
    if (GameObject* o = m_uiInvetoryBazooka.get()) o->SetActive(false);
    ShowCrosshair(true);
    if (GameObject* bazooka = FindBazooka()) bazooka->SetActive(false);
    if (m_isZoom) {
        m_isZoom = false;
        if (Camera* cam = FindWeaponCamera()) cam->fieldOfView = kWeaponCameraFieldOfView;
        if (fps::PlayerInput* in = FindPlayerInput()) in->StopActivity(fps::Activity::Zoom);
    }
    Transform* parent = FindWeaponParent();
    if (nowGun == -1 || !parent) return;
    Transform* gun = parent->GetChild(nowGun);
    if (!gun) return;
    gun->gameObject().SetActive(true);
    std::string flashName = gun->gameObject().name();
    if (size_t at = flashName.find("Transform"); at != std::string::npos)
        flashName.replace(at, std::string_view("Transform").size(), "MuzzleFlash");
    for (Transform* child : parent->children())
        if (child->gameObject().name() == flashName) {
            child->gameObject().SetActive(true);
            break;
        }
    // A fire held through the change goes on with the gun (the bazooka never started its attack).
    if (isFire)
        if (fps::PlayerInput* in = FindPlayerInput()) in->StartActivity(fps::Activity::Attack);
    // The weapon cycle stays where it was: the next press moves on from this gun.
}

void UseInput::OnClick_Button_Bazooka() {
    if (GameObject* o = m_uiInvetoryNormalGun.get()) o->SetActive(false);
    m_isZoom = false;
    fps::PlayerInput* in = FindPlayerInput();
    if (in) {
        in->StopActivity(fps::Activity::Zoom);
        // A fire already held keeps isFire for the bazooka, but the hidden gun stops shooting.
        in->StopActivity(fps::Activity::Attack);
    }
    ShowCrosshair(true);
    Transform* parent = FindWeaponParent();
    if (!parent) return;
    // Child 0 is not a gun (the rig's arms); the guns and their flashes follow it.
    for (int i = 1; i < parent->childCount(); i++) {
        GameObject& child = parent->GetChild(i)->gameObject();
        if (child.name() == "6Launcher") {
            child.SetActive(true);
            if (GameObject* o = m_uiInvetoryBazooka.get()) o->SetActive(true);
            continue;
        }
        if (child.name().find("Transform") != std::string::npos && child.activeInHierarchy()) nowGun = i;
        child.SetActive(false);
    }
}

void UseInput::OnClick_Button_Health() {
    ItemData* profile = ItemData::m_itemData.get();
    if (!profile || profile->m_healthBox <= 0) return;
    // Without the player's health the box would be spent for nothing: keep it.
    fps::PlayerDamageHandler* health = FindPlayerHealth();
    if (!health) return;
    profile->m_healthBox--;
    health->currentHealth = kHealthBoxHealth;
    if (Text* t = m_Text_Health.get()) t->SetText(std::to_string(profile->m_healthBox));
    Settings::SetInt("HealthBox", profile->m_healthBox);
}

void UseInput::OnClick_Button_Next() {
    // A loaded interstitial stands between the wave-end panel and the next wave; its close
    // leads on (the ads controller calls EventWhenNext). Without one, at once.
    AdsController* ads = AdsController::Instance.get();
    if (ads && ads->InterstitialLoaded()) {
        ads->m_showAdsAndNext = true;
        ads->ShowInterstitialAds();
        return;
    }
    EventWhenNext();
}

void UseInput::EventWhenNext() {
    if (AdsController* ads = AdsController::Instance.get()) ads->HideBanner();
    EndlessScene* hud = EndlessScene::m_Instance.get();
    if (!hud) return;
    if (GameObject* panel = hud->m_ContinuePanel.get()) panel->SetActive(false);
    hud->ClickShowGui(FindWaveBanner());
}

void UseInput::OnClick_Button_Home(const std::string& sceneName) {
    std::string name = sceneName.empty() ? SceneManager::ActiveSceneName() : sceneName;
    const auto& scenes = SceneManager::Scenes();
    if (std::none_of(scenes.begin(), scenes.end(), [&](const SceneInfo& s) { return s.name == name; })) {
        // A home screen this build does not have yet: stay on this map, from the level reached.
        Log::Info("There is no scene " + name + "; Home replays " + SceneManager::ActiveSceneName());
        name = SceneManager::ActiveSceneName();
    }
    AdsController* ads = AdsController::Instance.get();
    if (ads) ads->HideBanner();
    if (ads && ads->InterstitialLoaded()) {
        // The scene changes when the interstitial closes.
        ads->m_ChangeScene = true;
        ads->m_sceneChange = name;
        ads->ShowInterstitialAds();
        return;
    }
    if (MainCanvasScript* canvas = MainCanvasScript::m_mainCanvas.get()) canvas->Event_ChangeScene(name);
}

REGISTER_COMPONENT(UseInput,
                   Fields(m_playerInput, m_weaponCamera, imageTarget, m_transformDirection, isFire, m_weaponParent,
                          m_BazookaObject, m_uiInvetoryBazooka, m_uiInvetoryNormalGun, m_playerDamageHandler,
                          m_Text_Health, m_Object_Way),
                   Operations(OnClick_Button_Fire, Stop_Attack, OnClick_Button_ReloadBullet, OnClick_Button_ChangeGun,
                              OnClick_Button_Bazooka, OnClick_Button_Zoom, OnClick_Button_Health, OnClick_Button_Next,
                              EventWhenNext, OnClick_Button_Home));

// ---- the weapon cycle of the kit's input component ----

void WeaponCycleInput::SetupWeaponCycle() {
    weaponCycle = {Settings::GetInt("MainGun", 1), Settings::GetInt("SecondGun", 10), Settings::GetInt("ThirdGun", 8)};
    if (cycleIndex < 0 || cycleIndex >= int(weaponCycle.size())) cycleIndex = 0;
    Wield(weaponCycle[size_t(cycleIndex)]);
}

void WeaponCycleInput::NextWeapon() {
    if (weaponCycle.empty()) return;
    cycleIndex++;
    if (cycleIndex < 0 || cycleIndex >= int(weaponCycle.size())) cycleIndex = 0;
    Wield(weaponCycle[size_t(cycleIndex)]);
}

REGISTER_COMPONENT_DERIVED(WeaponCycleInput, fps::PlayerInput);

}  // namespace bw
