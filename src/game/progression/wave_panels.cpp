/*
 * Drives the battle's panels: the rewarded offers, replay, and pausing. The continue and game-over
 * panels re-evaluate their offer each frame from the ad's state and a flag that is reset whenever
 * the panel is enabled; a click sets the flag, hides the button and shows the ad. The pause panel
 * saves the time scale and the playing sounds in Pause and gives them back in Click_Resume, with
 * paused_ keeping the two paired. The main screen and the pause panel publish themselves through
 * static references, which they clear on destruction only if still the registered instance.
 */
#include "game/progression/wave_panels.h"

#include "game/combat/use_input.h"
#include "game/frontend/ads_controller.h"
#include "game/progression/enemy_spawn.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace bw {

namespace {
void Hide(const ObjectRef& o) {
    if (GameObject* g = o.get()) g->SetActive(false);
}
void Hide(Component* c) {
    if (c) c->gameObject().SetActive(false);
}
}  // namespace

void ShowOffer(GameObject* button, bool on) {
    if (!button) return;
    // The active state is written only when it differs, while interactable is set on each call, so
    // a button that is already visible still gets the right press state.
    if (button->activeSelf() != on) button->SetActive(on);
    if (Button* b = button->GetComponent<Button>()) b->interactable = on;
}

// The rewarded offers show only when the advertisement controller has their ad loaded; a
// reward comes only when the ad is watched to the end (the controller grants it).
void ContinueCanvas::OnEnable() {
    // Reset at each opening, so that every showing of the panel starts with a fresh offer.
    x2Taken_ = false;
    ShowX2Offer();
}
void ContinueCanvas::Update() { ShowX2Offer(); }
void ContinueCanvas::ShowX2Offer() {
    Button* x2 = m_button_X2.get();
    if (!x2) return;
    AdsController* ads = AdsController::Instance.get();
    const bool on = !x2Taken_ && ads && AdsController::Loaded(ads->rewardedAdX2Coin);
    if (x2->gameObject().activeSelf() != on) ShowOffer(&x2->gameObject(), on);
}
void ContinueCanvas::Click_Reward_X2() {
    // Set before hiding, since Update runs ShowX2Offer each frame and would bring the button back
    // while the ad still counts as loaded.
    x2Taken_ = true;
    Hide(m_button_X2.get());
    AdsController* ads = AdsController::Instance.get();
    if (ads && AdsController::Loaded(ads->rewardedAdX2Coin)) ads->rewardedAdX2Coin->Show();
}

void EndCanvas::OnEnable() {
    reviveTaken_ = false;
    ShowReviveOffer();
}
void EndCanvas::Update() { ShowReviveOffer(); }
void EndCanvas::ShowReviveOffer() {
    GameObject* revive = m_button_Revive.get();
    if (!revive) return;
    AdsController* ads = AdsController::Instance.get();
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    // Two separate limits apply: reviveTaken_ lasts for this opening of the panel, while the
    // spawner's m_isRevive carries over to later openings. A missing spawner doesn't block the
    // offer.
    const bool on = !reviveTaken_ && ads && AdsController::Loaded(ads->rewardedAdRevive) && !(spawn && spawn->m_isRevive);
    if (revive->activeSelf() != on) ShowOffer(revive, on);
}
void EndCanvas::Click_Button_Revive() {
    reviveTaken_ = true;
    Hide(m_button_Revive);
    AdsController* ads = AdsController::Instance.get();
    if (ads && AdsController::Loaded(ads->rewardedAdRevive)) ads->rewardedAdRevive->Show();
}
void EndCanvas::Click_Replay() { Event_ChangeScene(SceneManager::ActiveSceneName()); }

void MainCanvasScript::Awake() { m_mainCanvas = this; }
void MainCanvasScript::OnDestroy() {
    if (m_mainCanvas.get() == this) m_mainCanvas = nullptr;
}
void MainCanvasScript::Click_Button_Replay() { Event_ChangeScene(SceneManager::ActiveSceneName()); }
void MainCanvasScript::Click_Reward_Revive() {
    if (EnemySpawn* s = EnemySpawn::m_Instance.get()) s->m_isRevive = true;
    AdsController* ads = AdsController::Instance.get();
    if (ads && AdsController::Loaded(ads->rewardedAdRevive)) ads->rewardedAdRevive->Show();
}
void MainCanvasScript::Click_Reward_X2() {
    AdsController* ads = AdsController::Instance.get();
    if (ads && AdsController::Loaded(ads->rewardedAdX2Coin)) ads->rewardedAdX2Coin->Show();
}
void MainCanvasScript::HideBanner() {
    if (AdsController* ads = AdsController::Instance.get()) ads->HideBanner();
}

void EarnCanvas::Click_Close() { Destroy(&gameObject()); }

void PauseCanvas::Awake() { m_pauseCanvas = this; }

void PauseCanvas::OnDestroy() {
    if (m_pauseCanvas.get() == this) m_pauseCanvas = nullptr;
}

// Looks up the child "Panel" on first need and keeps it in m_panel. The result can be nullptr, so
// callers check it; pausing still works without a panel.
GameObject* PauseCanvas::Panel() {
    if (!m_panel)
        if (Transform* t = transform().Find("Panel")) m_panel = &t->gameObject();
    return m_panel.get();
}

void PauseCanvas::OnApplicationPause(bool paused) {
    // Focus coming back resumes nothing: the player resumes from the panel.
    if (paused) Pause();
}

void PauseCanvas::Pause() {
    // A second Pause must do nothing: it would save the time scale of 0 as the previous one, and
    // Click_Resume would then leave the game stopped. It would also empty heldSounds_, and the
    // held sounds would stay silent.
    if (paused_) return;
    paused_ = true;
    previousTimeScale_ = Time::timeScale();
    Time::SetTimeScale(0);
    if (UseInput* controls = UseInput::m_input.get(); controls && controls->isFire) controls->Stop_Attack();
    heldSounds_.clear();
    // Only sources that are playing now are held, so resuming doesn't start a sound that was
    // already paused or stopped before.
    for (AudioSource* source : GameObject::FindObjectsOfType<AudioSource>())
        if (source->isPlaying()) {
            source->Pause();
            heldSounds_.emplace_back(source);
        }
    Input::SetPointerCaptured(false);
    if (GameObject* panel = Panel()) panel->SetActive(true);
}

void PauseCanvas::Click_Resume() {
    if (!paused_) return;
    paused_ = false;
    if (GameObject* settings = settings_.get()) Destroy(settings);
    if (GameObject* panel = Panel()) panel->SetActive(false);
    // Restores the saved value rather than 1: if another panel had set the scale to 0 before the
    // pause, it is 0 again afterwards.
    Time::SetTimeScale(previousTimeScale_);
    // The list holds references, because a source may be destroyed during the pause; such entries
    // are skipped.
    for (auto& source : heldSounds_)
        if (AudioSource* s = source.get()) s->UnPause();
    heldSounds_.clear();
}

void PauseCanvas::Click_Settings() {
    // Allows one settings screen at a time; repeated presses don't stack copies.
    if (settings_) return;
    settings_ = m_Object_Setting.Instantiate();
}

void PauseCanvas::Click_Home() {
    if (GameObject* panel = Panel()) panel->SetActive(false);
    paused_ = false;
    // The held sounds are dropped without being resumed, because the scene is about to be left.
    heldSounds_.clear();
    if (UseInput* controls = UseInput::m_input.get()) controls->OnClick_Button_Home(m_sceneHome);
    else Event_ChangeScene(m_sceneHome);
}

// Handles one layer per press: with settings open over the pause panel, the first press closes the
// settings, the second resumes and a third pauses again. settings_ is cleared at once, so the next
// press doesn't find the closed screen.
void PauseCanvas::Back() {
    if (GameObject* settings = settings_.get()) {
        Destroy(settings);
        settings_ = nullptr;
    } else if (paused_) {
        Click_Resume();
    } else {
        Pause();
    }
}

REGISTER_COMPONENT_DERIVED(ContinueCanvas, UIBase,
                           Fields(m_button_X2, m_Text_Reward, m_Text_Kill, m_button_Home, m_button_Next),
                           Operations(Click_Reward_X2));
REGISTER_COMPONENT_DERIVED(EndCanvas, UIBase, Fields(m_button_Revive, m_Text_Kill, m_Text_Reward),
                           Operations(Click_Button_Revive, Click_Replay));
REGISTER_COMPONENT_DERIVED(MainCanvasScript, UIBase, ,
                           Operations(Click_Button_Replay, Click_Reward_Revive, Click_Reward_X2, HideBanner));
REGISTER_COMPONENT(EarnCanvas, Operations(Click_Close));
REGISTER_COMPONENT_DERIVED(PauseCanvas, UIBase, Fields(m_panel, m_sceneHome),
                           Operations(Pause, Click_Resume, Click_Settings, Click_Home, Back));

}  // namespace bw
