/*
 * Drives the start menu: each frame it copies the profile's coins into the balance texts, and its
 * click handlers act at once or hand over to the ads, the shop's level purchase or a scene load.
 * The map comes from GameManager, where the map choice leaves it, and the battle is entered
 * through UIBase's loading bar. Time scale and listener volume are global, so handlers that leave
 * the scene set the scale back to 1, and the sound face is worked out from the volume itself. Ads,
 * profile and game manager are looked up when needed and may be absent.
 */
#include "game/frontend/start_scene.h"

#include "game/frontend/ads_controller.h"
#include "game/frontend/shop_canvas.h"
#include "game/progression/enemy_spawn.h"

#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace bw {

namespace {

// The toggle's face: its sprite and, when it has one, its label.
void ShowSoundFace(Image* image, const std::string& sprite, bool on) {
    if (!image) return;
    image->sprite = sprite;
    if (Text* label = image->gameObject().GetComponentInChildren<Text>(true)) label->SetText(on ? "Sound on" : "Sound off");
}

}  // namespace

void StartScene::Awake() { Instance = this; }

// Clears Instance only when it still points here, so a newer StartScene that has already woken
// keeps it.
void StartScene::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

// The time scale is global, so a pause left on from elsewhere is undone here. The toggle's face
// follows the live volume with the same 0.1 limit ClickChangeMusic uses, so what is shown matches
// what the next press will do.
void StartScene::Start() {
    if (AdsController* ads = AdsController::Instance.get()) ads->HideBanner();
    Time::SetTimeScale(1);
    bool on = AudioListener::volume() > 0.1f;
    ShowSoundFace(m_imageSound.get(), on ? m_sprite_Music_On : m_sprite_Music_Off, on);
}

void StartScene::Update() {
    Text* coin = m_CoinText.get();
    if (!coin) return;
    ItemData* profile = ItemData::m_itemData.get();
    std::string balance = std::to_string(profile ? profile->m_coin : 0);
    coin->SetText(balance);
    if (Text* shop = m_CoinInShopText.get()) shop->SetText(balance);
}

std::string StartScene::BattleScene() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || gm->m_typeSceneActive.empty()) return "City";
    return gm->m_typeSceneActive;
}

void StartScene::OnClick_Button_Play(Animator* animator) {
    if (!animator) return;
    const AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
    const bool closed = state.IsName("PopUpTypeGameSelectOff") || state.IsName("PopUpTypeGameSelectIDle");
    // Both triggers are cleared first, so one left pending by an earlier press cannot fire along
    // with the one set now.
    animator->ResetTrigger("Change");
    animator->ResetTrigger("Off");
    animator->SetTrigger(closed ? "Change" : "Off");
}

void StartScene::OnClick_Button_StartBattle() { Event_ChangeScene(BattleScene()); }

void StartScene::OnClick_Button_RewardX2Coin() {
    // The doubled pay doubles a wave just cleared; before any battle there is none.
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    if (!spawn || !spawn->endWay) return;
    AdsController* ads = AdsController::Instance.get();
    if (ads && AdsController::Loaded(ads->rewardedAdX2Coin)) ads->rewardedAdX2Coin->Show();
}

// A key that names no level skips the purchase and still shows the pop-up; a level key shows it
// only after BuyLevelUpgrade succeeded. The pop-up takes the anchored position of the pressed
// control's parent.
void StartScene::OnClick_ButtonUpgrade(const std::string& keySet) {
    GameObject* pressed = EventSystem::currentSelectedGameObject();
    // A level the coins do not reach: nothing at all.
    if (IsLevelUpgradeKey(keySet) && !BuyLevelUpgrade(keySet)) return;
    GameObject* parent = m_canvasParent.get();
    GameObject* plus = m_AddPlus.Instantiate(parent ? &parent->transform() : nullptr);
    RectTransform* at = pressed && pressed->transform().parent() ? pressed->transform().parent()->gameObject().GetComponent<RectTransform>() : nullptr;
    RectTransform* rect = plus ? plus->GetComponent<RectTransform>() : nullptr;
    if (at && rect) rect->anchoredPosition = at->anchoredPosition;
}

void StartScene::OnClick_Button_Rate() {
    if (m_storePackageId.empty()) return;
    if (!System::OpenURL("market://details?id=" + m_storePackageId)) Log::Warning("The store page could not be opened");
}

void StartScene::OnClick_Button_Reward200Coin() {
    AdsController* ads = AdsController::Instance.get();
    if (!ads || !AdsController::Loaded(ads->rewardedAd200Coin)) return;
    // The offer is withdrawn before the ad shows, and only once an ad is loaded, so a press with
    // none ready leaves the gift available.
    if (GameObject* gift = m_objGift.get()) gift->SetActive(false);
    if (GameObject* b = m_ClampButton.get())
        if (Button* button = b->GetComponent<Button>()) button->interactable = false;
    ads->rewardedAd200Coin->Show();
}

void StartScene::OnClick_ChangeScene(int sceneCount) {
    if (AdsController* ads = AdsController::Instance.get()) ads->HideBanner();
    Time::SetTimeScale(1);
    std::string error;
    if (!SceneManager::LoadScene(sceneCount, &error)) Log::Warning(error);
}

void StartScene::OnClick_PauseGame(GameObject* obj) {
    // Anything but exactly 1 resumes: at 0.5 the first press hides obj and sets 1, and only the
    // next one pauses.
    if (Time::timeScale() == 1.0f) {
        if (obj) obj->SetActive(true);
        Time::SetTimeScale(0);
    } else {
        if (obj) obj->SetActive(false);
        if (AdsController* ads = AdsController::Instance.get()) ads->HideBanner();
        Time::SetTimeScale(1);
    }
}


void StartScene::ClickChangeMusic(Image* image) {
    GameManager* gm = GameManager::Instance.get();
    if (AudioListener::volume() <= 0.1f) {
        ShowSoundFace(image, m_sprite_Music_On, true);
        Settings::SetInt("Sound", 1);
        if (gm) gm->m_is_Sound_On = true;
        AudioListener::SetVolume(1);
    } else {
        ShowSoundFace(image, m_sprite_Music_Off, false);
        if (gm) gm->m_is_Sound_On = false;
        Settings::SetInt("Sound", 0);
        AudioListener::SetVolume(0);
    }
}

REGISTER_COMPONENT_DERIVED(StartScene, UIBase,
                           Fields(m_AddPlus, m_canvasParent, m_CoinText, m_CoinInShopText, m_objGift, m_ClampButton,
                                  m_sprite_Music_On, m_sprite_Music_Off, m_imageSound, m_storePackageId),
                           Operations(OnClick_Button_Play, OnClick_Button_StartBattle, OnClick_Button_Rate,
                                      OnClick_Button_Reward200Coin, OnClick_Button_RewardX2Coin, OnClick_ButtonUpgrade,
                                      OnClick_ChangeScene, OnClick_PauseGame, ClickChangeMusic, ShowBanner, ClickNumberLevel));

}  // namespace bw
