#pragma once
// The mobile ad SDK: initialisation, consent switches, ad requests, banners, interstitials,
// rewarded ads and their events. This build serves every ad from the built-in house-ad
// network; a phone build puts a platform SDK behind the same calls.
//
// Ownership. Game code owns the ad objects it creates and the handlers it subscribes; an ad
// object that is destroyed (or whose Destroy was called) reports nothing more, even for work
// already under way. The SDK owns the network state, the full-screen overlay (at most one
// interstitial or rewarded ad shows at a time) and the banner slot. With the UI system
// installed the ads system draws them on its own canvas "AdsOverlay" (above every game
// canvas, kept across scene loads; its buttons call AdsPressClose / AdsPressCta). Without
// it, AdsOverlay() is the whole picture: tests and the autopilot read it and press the same
// two calls.
//
// Events. Every handler runs on the main thread (the one that runs Engine::Frame) between
// frames: the SDK queues what happens and the ads system delivers the queue in its
// OnEndOfFrame, after the frame's deferred destruction, in the order things happened. No
// call ever reports from inside itself: a Show, a Load or a press of the close button made
// from an Update reaches its handlers at the end of that frame, never inside the
// Update / FixedUpdate / LateUpdate chain. Events queued while handlers run (a handler that
// shows another ad) are delivered at the end of the next frame. A handler may destroy or
// replace the ad that is reporting and create, load and show others. Calls may come from any
// thread; subscribe handlers on the main thread before loading.
//
// Time. Load latency, the interstitial's close delay and the rewarded countdown run on
// unscaled seconds (counted from the frame after the call), so they go on while the game is
// paused with timeScale 0 and stop while the application itself is paused.
//
// House network. Settings come from data/ads/config.json (the application id, the five ad
// unit ids, fill rate, latency, failure messages, overlay timings, creatives), then from
// ConfigureAds (the --ads command line). Fill decisions are deterministic: the k-th load of
// a unit fills or not by (seed, unit id, k) alone, whatever else loads meanwhile. Test mode
// drops the latency jitter, labels ads as test ads and never opens a creative's address.
// A load that completes gives a full-screen ad one show: Show consumes it (IsLoaded turns
// false) and the ad must load again before its next show.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bw {

class Engine;

namespace detail {
struct AdSlot;
struct AdEventAccess;
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

enum class Gender { Unknown, Male, Female };

/// Where a banner sits: across the bottom or the top edge of the screen, centred.
enum class AdPosition { Bottom, Top };

/// A banner's size in density-independent pixels (1 dp = 1 px at 160 dpi).
struct AdSize {
    int width = 320;
    int height = 50;
    static constexpr AdSize Banner() { return {320, 50}; }  ///< the standard banner
    bool operator==(const AdSize&) const = default;
};

enum class AdErrorCode {
    NoFill,          ///< the network had no ad for this request
    InvalidRequest,  ///< unknown ad unit, or a unit of another format
    NotInitialised,  ///< MobileAds::Initialize was not called or failed
    Disabled,        ///< ads are switched off (--ads off)
    NotLoaded,       ///< Show before a load completed (or after the loaded ad was shown)
    AlreadyShowing,  ///< Show while another full-screen ad is on screen
};

/// What a failed load or show reports; `message` is the text for logs.
struct AdError {
    AdErrorCode code = AdErrorCode::NoFill;
    std::string message;
};

/// What a rewarded ad grants when watched to the end.
struct Reward {
    std::string type;
    double amount = 0;
    std::string amountText() const;  ///< whole amounts without decimals ("1"), else "%g"
};

/// Reported once initialisation completes.
struct InitializationStatus {
    bool ready = false;                    ///< false: every load fails with NotInitialised
    std::string message;                   ///< why not ready; empty when ready
    bool firstAdapterUserConsent = false;  ///< the consent handed to the first mediation adapter
    bool secondAdapterGdprConsent = false; ///< the consent handed to the second mediation adapter
};

/// The targeting a load asks for. Built with AdRequest::Builder.
class AdRequest {
public:
    class Builder {
    public:
        Builder& AddTestDevice(std::string id);         ///< marks ads to this device as test ads
        Builder& AddKeyword(std::string keyword);       ///< prefers creatives with this keyword
        Builder& SetGender(Gender gender);              ///< allows creatives aimed at this audience
        Builder& TagForChildDirectedTreatment(bool on); ///< on: only child-safe creatives, no audience targeting
        AdRequest Build() const;                        ///< the request; the builder stays usable
    private:
        std::vector<std::string> testDevices_, keywords_;
        Gender gender_ = Gender::Unknown;
        bool childDirected_ = false;
    };

    const std::vector<std::string>& testDevices() const { return testDevices_; }
    const std::vector<std::string>& keywords() const { return keywords_; }
    Gender gender() const { return gender_; }
    bool childDirected() const { return childDirected_; }

private:
    std::vector<std::string> testDevices_, keywords_;
    Gender gender_ = Gender::Unknown;
    bool childDirected_ = false;
};

// ---------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------

/// A list of handlers; `event += handler` subscribes. Handlers run in subscription order on
/// a snapshot, so subscribing or unsubscribing inside a handler affects the next delivery.
template <class... Args>
class AdEvent {
public:
    using Handler = std::function<void(Args...)>;
    AdEvent& operator+=(Handler handler) { Subscribe(std::move(handler)); return *this; }
    /// Adds a handler; returns a token for Unsubscribe.
    int Subscribe(Handler handler) {
        handlers_.emplace_back(++lastToken_, std::move(handler));
        return lastToken_;
    }
    /// Removes the handler with this token (no effect when absent).
    void Unsubscribe(int token) {
        std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
    }
    void Clear() { handlers_.clear(); }  ///< removes every handler
    size_t size() const { return handlers_.size(); }  ///< number of handlers

private:
    friend struct detail::AdEventAccess;
    std::vector<std::pair<int, Handler>> handlers_;
    int lastToken_ = 0;
};

// ---------------------------------------------------------------------------------------
// Ads
// ---------------------------------------------------------------------------------------

/// What every ad format shares: its unit, its load state and five events.
class AdBase {
public:
    AdBase(const AdBase&) = delete;
    AdBase& operator=(const AdBase&) = delete;
    virtual ~AdBase();  ///< same as Destroy

    AdEvent<> onLoaded;                      ///< a load completed
    AdEvent<const AdError&> onFailedToLoad;  ///< a load failed; the error carries the message
    AdEvent<> onOpening;                     ///< the ad took the screen (banner: the user tapped it)
    AdEvent<> onClosed;                      ///< the ad gave the screen back
    AdEvent<> onLeavingApplication;          ///< the user followed the ad's call to action

    const std::string& unitId() const { return unitId_; }  ///< the ad unit it serves
    /// Starts a load (ignored while one is under way); onLoaded or onFailedToLoad follows.
    /// The result replaces the previous content; a banner keeps showing the old until then.
    void Load(const AdRequest& request);
    /// True when a completed load waits to be shown (banner: has content to display).
    bool IsLoaded() const;
    /// Cancels any load, takes the ad off screen without events; later calls do nothing.
    void Destroy();
    bool destroyed() const;  ///< true once Destroy ran

protected:
    enum class Format { Banner, Interstitial, Rewarded };
    AdBase(Format format, std::string unitId);

    std::shared_ptr<detail::AdSlot> slot_;
    std::string unitId_;
};

/// A banner at the top or the bottom edge. It shows by itself once loaded, unless hidden.
class BannerView : public AdBase {
public:
    /// Creates a banner for `unitId`; visible (once loaded) until hidden.
    BannerView(std::string unitId, AdSize size, AdPosition position);
    void Show();                          ///< makes it visible (draws once it has content)
    void Hide();                          ///< takes it off screen; keeps its content
    bool visible() const;                 ///< shown and not hidden (content or not)
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

private:
    AdSize size_;
    AdPosition position_;
};

/// An ad that takes the whole screen until the user closes it.
class FullScreenAd : public AdBase {
public:
    AdEvent<const AdError&> onFailedToShow;  ///< Show could not put the ad on screen
    /// Shows the loaded ad: onOpening, later onClosed; onFailedToShow when not loaded or
    /// when another full-screen ad is on screen.
    void Show();

protected:
    using AdBase::AdBase;
};

/// A full-screen ad with a close button (enabled after the configured close delay).
class InterstitialAd : public FullScreenAd {
public:
    explicit InterstitialAd(std::string unitId);  ///< creates an interstitial for `unitId`
};

/// A full-screen ad with a countdown: watched to the end it reports onUserEarnedReward;
/// closed before the end it forfeits the reward.
class RewardedAd : public FullScreenAd {
public:
    explicit RewardedAd(std::string unitId);  ///< creates a rewarded ad for `unitId`
    AdEvent<const Reward&> onUserEarnedReward;  ///< the countdown ran out; comes before onClosed
};

// ---------------------------------------------------------------------------------------
// SDK set-up
// ---------------------------------------------------------------------------------------

namespace MobileAds {
/// Starts the SDK for `applicationId`; `onComplete` gets the status (between frames).
/// Loads made before completion wait for it; loads made before this call fail.
void Initialize(std::string_view applicationId, std::function<void(const InitializationStatus&)> onComplete = {});
/// Asks iOS to pause the app while it is in the background; recorded, and only iOS acts on it.
void SetiOSAppPauseOnBackground(bool pause);
bool iOSAppPauseOnBackground();  ///< the value last set (false by default)
}  // namespace MobileAds

namespace Mediation {
/// The user consent handed to the first mediation adapter (reported in the init status).
void SetFirstAdapterUserConsent(bool granted);
/// The GDPR consent metadata handed to the second mediation adapter (reported likewise).
void SetSecondAdapterGdprConsent(bool granted);
}  // namespace Mediation

/// The application id and the five ad unit ids of this build (from data/ads/config.json).
struct AdsIdentifiers {
    std::string applicationId;
    std::string bannerUnit;
    std::string interstitialUnit;
    std::string giftUnit;        ///< rewarded: the menu gift
    std::string doubledPayUnit;  ///< rewarded: the doubled pay of a wave
    std::string reviveUnit;      ///< rewarded: the revive
};
/// The identifiers of the current settings (loads data/ads/config.json on first use).
AdsIdentifiers GetAdsIdentifiers();

/// Replaces the house network's settings with those of a JSON file under data/ (tests, the
/// app at start-up). On error the settings are unchanged and `error` names file and field.
bool LoadAdsConfig(std::string_view dataPath, std::string* error = nullptr);
/// Applies the --ads option text on top of the current settings: "off", "on", "test", or
/// comma-separated key=value pairs: fill (0..1), latency, jitter, init (seconds >= 0),
/// seed, message (a failure text, no commas), close (interstitial close delay), reward
/// (rewarded countdown seconds), e.g. "fill=0.8,latency=1.5". All or nothing: bad options
/// change nothing and return false with the reason.
bool ConfigureAds(std::string_view options, std::string* error = nullptr);

/// Adds the ads system to `engine` (once); it advances the network in the input phase and
/// delivers events at the end of each frame. Each install starts a fresh network session:
/// ads created before it report nothing more.
void InstallAds(Engine& engine);

// ---------------------------------------------------------------------------------------
// Overlay: what the UI draws and the buttons it binds
// ---------------------------------------------------------------------------------------

enum class AdOverlayKind { None, Interstitial, Rewarded };

struct AdOverlayState {
    AdOverlayKind showing = AdOverlayKind::None;  ///< the full-screen ad on screen
    float secondsLeft = 0;      ///< rewarded: countdown to the reward; interstitial: until close enables
    bool closeEnabled = false;  ///< the close button accepts presses
    bool rewardEarned = false;  ///< rewarded: watched to the end (closing no longer forfeits)
    std::string headline;       ///< the full-screen creative's text
    std::string callToAction;   ///< its button label
    bool testAd = false;        ///< label the ad as a test ad

    bool bannerVisible = false;  ///< a loaded, visible banner is on screen
    AdPosition bannerPosition = AdPosition::Bottom;
    AdSize bannerSize;
    std::string bannerHeadline;
    std::string bannerCallToAction;
    bool bannerTestAd = false;
};

/// A snapshot of the overlay and the banner slot (cheap; call each frame).
AdOverlayState AdsOverlay();
/// The full-screen ad's close button; false when nothing shows or close is not enabled yet.
bool AdsPressClose();
/// The call to action of the full-screen ad, else of the visible banner; false when neither.
bool AdsPressCta();

}  // namespace bw
