#pragma once
// The one place the game talks to the ad network through: it starts the SDK, keeps a banner,
// an interstitial and three rewarded ads (the menu gift, the doubled pay of a wave and the
// revive) loaded, retries failed loads after 10 s, routes what an interstitial's close leads
// on to, and grants the rewards only for an ad watched to the end. With ads off or failing
// nothing shows and every caller goes on at once.
#include "platform/ads.h"
#include "platform/loop.h"
#include "platform/scene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bw {

using ActionCallback = std::function<void()>;

class AdsController : public Behaviour {
public:
    static inline Ref<AdsController> Instance;

    /// Seconds before a failed interstitial or rewarded load is tried again.
    static constexpr float kRetrySeconds = 10;
    /// Coins the menu gift grants.
    static constexpr int kGiftCoins = 100;

    ActionCallback m_action;
    TemplateRef m_Canvas_EarnCoin;
    std::unique_ptr<BannerView> bannerView;
    std::unique_ptr<InterstitialAd> interstitial;
    std::shared_ptr<RewardedAd> rewardedAd200Coin;
    std::shared_ptr<RewardedAd> rewardedAdX2Coin;
    std::shared_ptr<RewardedAd> rewardedAdRevive;
    int count = 0;
    bool m_showAdsAndNext = false;
    bool m_ChangeScene = false;
    std::string m_sceneChange;
    /// The launch's first menu visit has been (its interstitial window is used up).
    bool menuVisited = false;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    void RequestInterstitial();
    void RequestBanner();
    void CreateAndLoadRewardedAd200Coin();
    void CreateAndLoadRewardedAdX2Coin();
    void CreateAndLoadRewardedAd_Revive();
    void ShowBanner();
    void HideBanner();
    /// Shows the interstitial when one is loaded (no callback).
    void ShowInterstitialAds();
    /// Shows the interstitial when one is loaded and runs `actionCallback` once when it
    /// closes; without one, runs it at once.
    void ShowInterstitialAds(ActionCallback actionCallback);
    AdRequest CreateAdRequest() const;

    bool InterstitialLoaded() const { return interstitial && interstitial->IsLoaded(); }
    static bool Loaded(const std::shared_ptr<RewardedAd>& ad) { return ad && ad->IsLoaded(); }

private:
    void Replace(std::shared_ptr<RewardedAd>& field, std::shared_ptr<RewardedAd> ad);
    std::vector<std::shared_ptr<RewardedAd>> retired_;
    void HandleInterstitialClosed();
    void HandleGiftLoaded();
    void GrantGift();
    void GrantX2();
    void GrantRevive();
    std::shared_ptr<RewardedAd> CreateRewarded(const std::string& unit, const char* retry, void (AdsController::*grant)());
};

}  // namespace bw
