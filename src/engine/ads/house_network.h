#pragma once
// The house-ad network: every ad's state machine, the clock, fill decisions, the
// full-screen overlay, the banner slot and the event queue. One process-wide instance;
// every call locks it, and handlers always run with the lock released.
#include "engine/ads/ads_config.h"
#include "platform/ads.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bw {

namespace detail {

enum class AdFormat { Banner, Interstitial, Rewarded };

/// The network's side of one ad object.
struct AdSlot {
    AdFormat format = AdFormat::Banner;
    std::string unitId;
    AdBase* owner = nullptr;  // null once the ad object is destroyed
    uint64_t session = 0;
    bool destroyed = false;

    enum class Load { Idle, WaitingForInit, Loading } load = Load::Idle;
    double latency = 0;  // seconds, counted once the SDK is initialised
    double readyAt = 0;
    bool fills = false;
    AdError failure;
    HouseCreative pendingCreative;
    bool pendingTestAd = false;

    bool hasContent = false;
    HouseCreative creative;
    bool testAd = false;

    // Banners
    AdSize size;
    AdPosition position = AdPosition::Bottom;
    bool visible = true;
    uint64_t raisedSeq = 0;  // the most recently raised visible banner is the one on screen
};

enum class AdEventKind { Loaded, FailedToLoad, Opening, Closed, LeavingApplication, FailedToShow, EarnedReward };

struct QueuedEvent {
    std::weak_ptr<AdSlot> slot;
    AdEventKind kind = AdEventKind::Loaded;
    AdError error;
    Reward reward;
    std::function<void()> call;  // set for events without an ad (initialisation callbacks)
};

/// The call that delivers `e` to the handlers `owner` has now (copied). Defined with the ad
/// objects; empty when the owner has no such event.
std::function<void()> BindEvent(AdBase& owner, const QueuedEvent& e);

}  // namespace detail

class HouseNetwork {
public:
    static HouseNetwork& Get();

    /// Forgets every ad, the queue, the clock and the SDK switches; keeps the settings.
    /// The calling thread becomes the one events are delivered on.
    void BeginSession();

    bool LoadConfig(std::string_view dataPath, std::string* error);
    bool Configure(std::string_view options, std::string* error);
    AdsConfig Config();

    void Initialize(std::string_view applicationId, std::function<void(const InitializationStatus&)> onComplete);
    void SetIosPauseOnBackground(bool on);
    bool IosPauseOnBackground();
    void SetFirstAdapterConsent(bool on);
    void SetSecondAdapterConsent(bool on);

    using SlotPtr = std::shared_ptr<detail::AdSlot>;
    SlotPtr Create(detail::AdFormat format, const std::string& unitId, AdBase* owner);
    void Load(const SlotPtr& slot, const AdRequest& request);
    bool HasContent(const SlotPtr& slot);
    void Show(const SlotPtr& slot);
    void SetBannerLayout(const SlotPtr& slot, AdSize size, AdPosition position);
    void SetBannerVisible(const SlotPtr& slot, bool visible);
    bool BannerVisible(const SlotPtr& slot);
    void Destroy(const SlotPtr& slot);
    bool Destroyed(const SlotPtr& slot);

    /// Moves the network clock on by `unscaledSeconds` (the input phase).
    void Advance(double unscaledSeconds);
    /// Completes what is due and delivers the queued events (end of frame, main thread).
    void Deliver();

    AdOverlayState Overlay();
    bool PressClose();
    bool PressCta();

private:
    HouseNetwork() = default;
    using Lock = std::unique_lock<std::mutex>;

    const AdsConfig& ConfigLocked();
    bool Live(const detail::AdSlot& s) const { return !s.destroyed && s.session == session_; }
    void Queue(const SlotPtr& slot, detail::AdEventKind kind, AdError error = {});
    bool CheckUnitLocked(const SlotPtr& slot);
    void DecideOutcome(detail::AdSlot& slot, const AdRequest& request);
    bool ChooseCreative(const AdRequest& request, uint64_t pick, HouseCreative& out);
    SlotPtr FrontBanner();
    void CompleteInitLocked();
    void ResolveLoadsLocked();
    void GrantRewardIfDueLocked();
    bool Due(double at) const { return now_ + 1e-6 >= at; }

    std::mutex mutex_;
    AdsConfig config_;
    bool configLoaded_ = false;
    std::string configError_;

    uint64_t session_ = 1;
    std::thread::id mainThread_ = std::this_thread::get_id();
    double now_ = 0;
    uint64_t raiseSeq_ = 0;
    std::vector<std::weak_ptr<detail::AdSlot>> slots_;
    std::map<std::string, uint64_t> attempts_;  // loads started per unit
    std::deque<detail::QueuedEvent> queue_;

    bool initCalled_ = false, initDone_ = false;
    double initAt_ = 0;
    InitializationStatus initStatus_;
    std::string initApplicationId_;
    std::vector<std::function<void(const InitializationStatus&)>> initCallbacks_;
    bool iosPause_ = false, firstConsent_ = false, secondConsent_ = false;

    // The full-screen ad on screen.
    SlotPtr fullScreen_;
    HouseCreative shownCreative_;
    bool shownTestAd_ = false;
    double closeAt_ = 0, rewardAt_ = 0;
    bool rewardGranted_ = false;
};

}  // namespace bw
