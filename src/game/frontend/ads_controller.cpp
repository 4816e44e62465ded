/*
 * Loads the banner, the interstitial and three rewarded ads, shows the first two, and turns their
 * events into game effects: a scene change, the next step of play, coins or a revive. One instance
 * survives scene loads and starts every request in Start. An interstitial or rewarded ad that
 * fails to load is asked for again after kRetrySeconds, and one that closes is replaced by a fresh
 * request. What happens after an interstitial is decided by flags and a callback stored on the
 * object, which its close handler reads and clears.
 */
#include "game/frontend/ads_controller.h"

#include "game/combat/character_movement.h"
#include "game/combat/use_input.h"
#include "game/frontend/start_scene.h"
#include "game/frontend/ui_start.h"
#include "game/progression/counters.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/item_data.h"
#include "game/progression/wave_panels.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace bw {

void AdsController::Awake() {
    // The first instance keeps the role. A later one, such as the copy in a reloaded scene,
    // removes itself before it can overwrite Instance.
    if (Instance && Instance.get() != this) {
        Destroy(&gameObject());
        return;
    }
    Instance = this;
    DontDestroyOnLoad(&gameObject());
}

void AdsController::OnDestroy() {
    // A duplicate going away must not clear the Instance that belongs to the surviving object.
    if (Instance.get() != this) return;
    Instance = nullptr;
    if (bannerView) bannerView->Destroy();
    if (interstitial) interstitial->Destroy();
    for (auto* ad : {&rewardedAd200Coin, &rewardedAdX2Coin, &rewardedAdRevive})
        if (*ad) (*ad)->Destroy();
}

void AdsController::Start() {
    // A duplicate requests no ads, even if its Start still runs after Awake asked for its
    // destruction.
    if (Instance.get() != this) return;
    MobileAds::SetiOSAppPauseOnBackground(true);
    Mediation::SetFirstAdapterUserConsent(true);
    Mediation::SetSecondAdapterGdprConsent(true);
    MobileAds::Initialize(GetAdsIdentifiers().applicationId);
    RequestInterstitial();
    RequestBanner();
    CreateAndLoadRewardedAd200Coin();
    CreateAndLoadRewardedAdX2Coin();
    CreateAndLoadRewardedAd_Revive();
}

AdRequest AdsController::CreateAdRequest() const {
    return AdRequest::Builder()
        .AddTestDevice("3.17.0")
        .AddKeyword("game")
        .SetGender(Gender::Male)
        .TagForChildDirectedTreatment(false)
        .Build();
}

void AdsController::RequestInterstitial() {
    if (interstitial) interstitial->Destroy();
    interstitial = std::make_unique<InterstitialAd>(GetAdsIdentifiers().interstitialUnit);
    // The handlers hold a Ref rather than a bare this and test it on each event, so an event
    // arriving after the controller is gone does nothing but log.
    Ref<AdsController> self = this;
    interstitial->onLoaded += [] { Log::Info("HandleInterstitialLoaded event received"); };
    interstitial->onFailedToLoad += [self](const AdError& e) {
        if (AdsController* c = self.get()) c->Invoke("RequestInterstitial", kRetrySeconds);
        Log::Info("HandleInterstitialFailedToLoad event received with message: " + e.message);
    };
    interstitial->onOpening += [] { Log::Info("HandleInterstitialOpened event received"); };
    interstitial->onClosed += [self] {
        if (AdsController* c = self.get()) c->HandleInterstitialClosed();
    };
    interstitial->onLeavingApplication += [] { Log::Info("HandleInterstitialLeftApplication event received"); };
    interstitial->Load(CreateAdRequest());
}

// Asks for the next interstitial first, then carries out what was waiting for the ad to end: a
// scene change or the next step, and after either of them the stored callback.
void AdsController::HandleInterstitialClosed() {
    RequestInterstitial();
    // The scene change takes precedence: with both flags set, m_showAdsAndNext stays set until a
    // later close. A set m_ChangeScene with an empty scene name falls through to the second
    // branch.
    if (m_ChangeScene && !m_sceneChange.empty()) {
        m_ChangeScene = false;
        std::string scene = m_sceneChange;
        if (MainCanvasScript* canvas = MainCanvasScript::m_mainCanvas.get()) canvas->Event_ChangeScene(scene);
    } else if (m_showAdsAndNext) {
        m_showAdsAndNext = false;
        if (UseInput* controls = UseInput::m_input.get()) controls->EventWhenNext();
    }
    if (m_action) {
        // Moved out and cleared before the call, so the callback runs once and may itself store a
        // new one through ShowInterstitialAds without losing it on return.
        ActionCallback action = std::move(m_action);
        m_action = nullptr;
        action();
    }
    Log::Info("HandleInterstitialClosed event received");
}

void AdsController::RequestBanner() {
    if (bannerView) bannerView->Destroy();
    bannerView = std::make_unique<BannerView>(GetAdsIdentifiers().bannerUnit, AdSize::Banner(), AdPosition::Bottom);
    bannerView->onLoaded += [] { Log::Info("HandleAdLoaded event received"); };
    bannerView->onFailedToLoad += [](const AdError& e) {
        Log::Info("HandleFailedToReceiveAd event received with message: " + e.message);
    };
    bannerView->onOpening += [] { Log::Info("HandleAdOpened event received"); };
    bannerView->onClosed += [] { Log::Info("HandleAdClosed event received"); };
    bannerView->onLeavingApplication += [] { Log::Info("HandleAdLeftApplication event received"); };
    bannerView->Load(CreateAdRequest());
    // The banner loads hidden and stays so until ShowBanner.
    bannerView->Hide();
}

// Builds one rewarded ad and starts loading it. `retry` names the operation that loads this same
// kind of ad, used both after a failed load and after a close; `grant` is the member that pays the
// reward.
std::shared_ptr<RewardedAd> AdsController::CreateRewarded(const std::string& unit, const char* retry,
                                                          void (AdsController::*grant)()) {
    auto ad = std::make_shared<RewardedAd>(unit);
    Ref<AdsController> self = this;
    std::string again = retry;
    ad->onLoaded += [self, retry = again] {
        Log::Info("HandleRewardedAdLoaded event received");
        // The gift is the one rewarded ad whose arrival changes the menu.
        if (retry == "CreateAndLoadRewardedAd200Coin")
            if (AdsController* c = self.get()) c->HandleGiftLoaded();
    };
    ad->onFailedToLoad += [self, again](const AdError& e) {
        if (AdsController* c = self.get()) c->Invoke(again, kRetrySeconds);
        Log::Info("HandleRewardedAdFailedToLoad event received with message: " + e.message);
    };
    ad->onOpening += [] { Log::Info("HandleRewardedAdOpening event received"); };
    ad->onFailedToShow += [](const AdError& e) {
        Log::Info("HandleRewardedAdFailedToShow event received with message: " + e.message);
    };
    // The named operation puts a new ad in the field while this one is still reporting its close,
    // which is why Replace parks the old ad instead of dropping it.
    ad->onClosed += [self, again] {
        if (AdsController* c = self.get()) c->SendMessage(again);
        Log::Info("HandleRewardedAdClosed event received");
    };
    // The reward is paid on this event and not on closing, so an ad closed without earning it
    // grants nothing.
    ad->onUserEarnedReward += [self, grant](const Reward& r) {
        if (AdsController* c = self.get()) (c->*grant)();
        Log::Info("HandleRewardedAdRewarded event received for " + r.amountText() + " " + r.type);
    };
    ad->Load(CreateAdRequest());
    return ad;
}

void AdsController::Update() { retired_.clear(); }

void AdsController::Replace(std::shared_ptr<RewardedAd>& field, std::shared_ptr<RewardedAd> ad) {
    // The old ad may be the one reporting: it is kept until the next frame, then dropped.
    if (field) retired_.push_back(std::move(field));
    field = std::move(ad);
}

void AdsController::CreateAndLoadRewardedAd200Coin() {
    Replace(rewardedAd200Coin, CreateRewarded(GetAdsIdentifiers().giftUnit, "CreateAndLoadRewardedAd200Coin", &AdsController::GrantGift));
}
void AdsController::CreateAndLoadRewardedAdX2Coin() {
    Replace(rewardedAdX2Coin, CreateRewarded(GetAdsIdentifiers().doubledPayUnit, "CreateAndLoadRewardedAdX2Coin", &AdsController::GrantX2));
}
void AdsController::CreateAndLoadRewardedAd_Revive() {
    Replace(rewardedAdRevive, CreateRewarded(GetAdsIdentifiers().reviveUnit, "CreateAndLoadRewardedAd_Revive", &AdsController::GrantRevive));
}

void AdsController::ShowBanner() {
    if (bannerView) bannerView->Show();
}
void AdsController::HideBanner() {
    if (bannerView) bannerView->Hide();
}

// Drops any callback left by an earlier call, even when no ad is ready, so that it cannot run when
// this ad closes.
void AdsController::ShowInterstitialAds() {
    m_action = nullptr;
    if (InterstitialLoaded()) interstitial->Show();
}

// The callback runs either way: at once when no interstitial is loaded, otherwise when the shown
// ad closes.
void AdsController::ShowInterstitialAds(ActionCallback actionCallback) {
    if (!InterstitialLoaded()) {
        if (actionCallback) actionCallback();
        return;
    }
    interstitial->Show();
    m_action = std::move(actionCallback);
}

// Reveals the gift on the menu. Without a menu or its coin text nothing happens, and a gift
// already active is left alone, its button included.
void AdsController::HandleGiftLoaded() {
    StartScene* menu = StartScene::Instance.get();
    if (!menu || !menu->m_CoinText) return;
    GameObject* gift = menu->m_objGift.get();
    if (gift && !gift->activeSelf()) {
        gift->SetActive(true);
        if (GameObject* b = menu->m_ClampButton.get())
            if (Button* button = b->GetComponent<Button>()) button->interactable = true;
    }
}

void AdsController::GrantGift() {
    ItemData* profile = ItemData::m_itemData.get();
    if (!profile) return;
    profile->SetData("Coin", profile->m_coin + kGiftCoins);
    if (UiStart* ui = UiStart::Instance.get())
        if (Text* t = ui->m_cointText.get()) t->SetText(std::to_string(profile->m_coin));
    m_Canvas_EarnCoin.Instantiate();
}

void AdsController::GrantX2() {
    // The doubled pay of the wave just cleared: its pay once more, 50 a tank and 10 a soldier.
    EndlessScene* hud = EndlessScene::m_Instance.get();
    EnemySpawn* spawn = EnemySpawn::m_Instance.get();
    ItemData* profile = ItemData::m_itemData.get();
    if (!hud || !spawn || !profile) return;
    // numberOfEnemy includes the tanks, so they are subtracted before the soldiers are paid. With
    // 12 enemies, 2 of them tanks, pay is 2 * 50 + 10 * 10 = 200: the profile gains 200, the panel
    // shows the doubled 400 and the effect reads "+200".
    int pay = spawn->numberTank * 50 + (spawn->numberOfEnemy - spawn->numberTank) * 10;
    profile->SetData("Coin", SaturatingAdd(profile->m_coin, pay));
    GameObject* panel = hud->m_ContinuePanel.get();
    if (ContinueCanvas* canvas = panel ? panel->GetComponent<ContinueCanvas>() : nullptr) {
        if (Text* t = canvas->m_Text_Reward.get()) t->SetText(std::to_string(2 * pay));
        // Switched off so that the same pay is not doubled again from this panel.
        if (Button* b = canvas->m_button_X2.get()) b->interactable = false;
    }
    if (GameObject* effect = hud->m_textEffect.get()) {
        if (Text* t = effect->GetComponent<Text>()) t->SetText("+" + std::to_string(pay));
        effect->SetActive(true);
    }
}

void AdsController::GrantRevive() {
    // Back in the fight: the game-over display's banner goes with it.
    HideBanner();
    if (CharacterMovement* player = CharacterMovement::m_characterMovement.get()) player->Respawners();
}

// The strings given to Invoke, SendMessage and CreateRewarded repeat names from this list, so
// renaming a loader means changing its strings as well.
REGISTER_COMPONENT(AdsController, Fields(m_Canvas_EarnCoin, count, m_showAdsAndNext, m_ChangeScene, m_sceneChange),
                   Operations(RequestInterstitial, RequestBanner, CreateAndLoadRewardedAd200Coin,
                              CreateAndLoadRewardedAdX2Coin, CreateAndLoadRewardedAd_Revive, ShowBanner, HideBanner));

}  // namespace bw
