// The SDK's public objects: requests, the three ad formats, set-up switches, and the
// delivery of queued events to the handlers an ad object holds.
#include "engine/ads/house_network.h"

#include <cmath>
#include <cstdio>

namespace bw {

namespace detail {

// Ad objects are thin handles onto the HouseNetwork singleton. The base constructor obtains a
// slot, and loading, showing, hiding and state queries pass that slot on, so no load or visibility
// state is kept here. Events come back the other way: BindEvent turns a queued event into a
// callable holding its own copies of the matching handlers and event values, so running it no
// longer reads the ad object. Requests are plain values assembled by a chained builder.
struct AdEventAccess {
    template <class... A>
    static std::vector<std::function<void(A...)>> Copy(const AdEvent<A...>& event) {
        std::vector<std::function<void(A...)>> out;
        out.reserve(event.handlers_.size());
        // Empty functions are left out because calling an empty std::function throws.
        for (const auto& h : event.handlers_)
            if (h.second) out.push_back(h.second);
        return out;
    }
};

namespace {
// Handlers and values are captured by copy at binding time. A handler may therefore change the
// event's handler list while the loop runs, and handlers added after binding do not see this
// event.
template <class... A, class... V>
std::function<void()> Bind(const AdEvent<A...>& event, V... values) {
    auto handlers = AdEventAccess::Copy(event);
    // An empty result means there is nobody to tell, so the caller must test the function before
    // calling it.
    if (handlers.empty()) return {};
    return [handlers = std::move(handlers), values...] {
        for (const auto& h : handlers) h(values...);
    };
}
}  // namespace

std::function<void()> BindEvent(AdBase& owner, const QueuedEvent& e) {
    switch (e.kind) {
    case AdEventKind::Loaded: return Bind(owner.onLoaded);
    case AdEventKind::FailedToLoad: return Bind(owner.onFailedToLoad, e.error);
    case AdEventKind::Opening: return Bind(owner.onOpening);
    case AdEventKind::Closed: return Bind(owner.onClosed);
    case AdEventKind::LeavingApplication: return Bind(owner.onLeavingApplication);
    case AdEventKind::FailedToShow:
        // Only full-screen ads have this event. A banner fails the cast and yields an empty
        // function instead of a bad access.
        if (auto* f = dynamic_cast<FullScreenAd*>(&owner)) return Bind(f->onFailedToShow, e.error);
        return {};
    case AdEventKind::EarnedReward:
        if (auto* r = dynamic_cast<RewardedAd*>(&owner)) return Bind(r->onUserEarnedReward, e.reward);
        return {};
    }
    return {};
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

std::string Reward::amountText() const {
    char buf[40];
    // Whole amounts avoid the exponent form: 1000000 prints as "1000000", where %g would give
    // "1e+06", while 2.5 takes the other branch and prints "2.5". Infinity and NaN fail the first
    // test and also go to %g. Below 1e15 the text is at most 15 digits and a sign, well within the
    // buffer.
    if (std::isfinite(amount) && amount == std::floor(amount) && std::fabs(amount) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", amount);
    else
        std::snprintf(buf, sizeof buf, "%g", amount);
    return buf;
}

// Each call appends, so repeated ids stay in the list; returning the builder allows chaining.
AdRequest::Builder& AdRequest::Builder::AddTestDevice(std::string id) {
    testDevices_.push_back(std::move(id));
    return *this;
}

AdRequest::Builder& AdRequest::Builder::AddKeyword(std::string keyword) {
    keywords_.push_back(std::move(keyword));
    return *this;
}

AdRequest::Builder& AdRequest::Builder::SetGender(Gender gender) {
    gender_ = gender;
    return *this;
}

AdRequest::Builder& AdRequest::Builder::TagForChildDirectedTreatment(bool on) {
    childDirected_ = on;
    return *this;
}

// Copies instead of moving, so one builder can build several requests and later changes to it do
// not reach those already built.
AdRequest AdRequest::Builder::Build() const {
    AdRequest r;
    r.testDevices_ = testDevices_;
    r.keywords_ = keywords_;
    r.gender_ = gender_;
    r.childDirected_ = childDirected_;
    return r;
}

// ---------------------------------------------------------------------------------------
// Ads
// ---------------------------------------------------------------------------------------

AdBase::AdBase(Format format, std::string unitId) : unitId_(std::move(unitId)) {
    detail::AdFormat f = format == Format::Banner         ? detail::AdFormat::Banner
                         : format == Format::Interstitial ? detail::AdFormat::Interstitial
                                                          : detail::AdFormat::Rewarded;
    // The network receives this while only the base part exists, so the derived type, which
    // BindEvent finds by dynamic_cast, can be relied on only after construction ends.
    slot_ = HouseNetwork::Get().Create(f, unitId_, this);
}

// Tells the network before the object's memory goes. After an explicit Destroy() the same slot is
// passed a second time.
AdBase::~AdBase() { Destroy(); }

void AdBase::Load(const AdRequest& request) { HouseNetwork::Get().Load(slot_, request); }
bool AdBase::IsLoaded() const { return HouseNetwork::Get().HasContent(slot_); }
void AdBase::Destroy() { HouseNetwork::Get().Destroy(slot_); }
bool AdBase::destroyed() const { return HouseNetwork::Get().Destroyed(slot_); }

BannerView::BannerView(std::string unitId, AdSize size, AdPosition position)
    : AdBase(Format::Banner, std::move(unitId)), size_(size), position_(position) {
    // The base constructor has already run here, so slot_ is set before the layout is sent.
    HouseNetwork::Get().SetBannerLayout(slot_, size, position);
}

void BannerView::Show() { HouseNetwork::Get().SetBannerVisible(slot_, true); }
void BannerView::Hide() { HouseNetwork::Get().SetBannerVisible(slot_, false); }
bool BannerView::visible() const { return HouseNetwork::Get().BannerVisible(slot_); }

void FullScreenAd::Show() { HouseNetwork::Get().Show(slot_); }

InterstitialAd::InterstitialAd(std::string unitId) : FullScreenAd(Format::Interstitial, std::move(unitId)) {}
RewardedAd::RewardedAd(std::string unitId) : FullScreenAd(Format::Rewarded, std::move(unitId)) {}

// ---------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------

namespace MobileAds {
void Initialize(std::string_view applicationId, std::function<void(const InitializationStatus&)> onComplete) {
    HouseNetwork::Get().Initialize(applicationId, std::move(onComplete));
}
void SetiOSAppPauseOnBackground(bool pause) { HouseNetwork::Get().SetIosPauseOnBackground(pause); }
bool iOSAppPauseOnBackground() { return HouseNetwork::Get().IosPauseOnBackground(); }
}  // namespace MobileAds

namespace Mediation {
void SetFirstAdapterUserConsent(bool granted) { HouseNetwork::Get().SetFirstAdapterConsent(granted); }
void SetSecondAdapterGdprConsent(bool granted) { HouseNetwork::Get().SetSecondAdapterConsent(granted); }
}  // namespace Mediation

}  // namespace bw
