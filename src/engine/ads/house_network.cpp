// The house-ad network's state machine and event queue.
#include "engine/ads/house_network.h"

#include "engine/system/data_file.h"

#include "platform/math.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <algorithm>
#include <cassert>

namespace bw {

using detail::AdEventKind;
using detail::AdFormat;
using detail::AdSlot;

namespace {

// Relative to the data folder, since ReadFile puts DataDirectory() in front. The same text names
// the file in parse errors.
constexpr const char* kDefaultConfig = "ads/config.json";

/// The seed of one load's draws: depends on the seed, the unit and how many loads of that
/// unit came before, and on nothing else.
uint64_t DrawSeed(uint64_t seed, std::string_view unit, uint64_t attempt) {
    // Hashes the unit id byte by byte. Reading it as unsigned char keeps bytes above 127 from
    // being sign-extended, and overflow simply wraps, so the result is the same on each platform.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char ch : unit) h = (h ^ ch) * 1099511628211ull;
    // Seed and attempt get different multipliers. With a shared one, seed 1 with attempt 2 would
    // draw the same as seed 2 with attempt 1.
    return h ^ (seed * 0x9E3779B97F4A7C15ull) ^ (attempt * 0xD1B54A32D192ED03ull);
}

// Keeps 24 bits, so the largest result is 16777215/16777216. Staying below 1 is what lets a fill
// rate of 1 fill every time under the `<` test in DecideOutcome.
double UnitDraw(Random& rng) { return double(rng.NextUInt() >> 8) * (1.0 / 16777216.0); }  // [0, 1)

const char* FormatName(AdFormat f) {
    switch (f) {
    case AdFormat::Banner: return "banner";
    case AdFormat::Interstitial: return "interstitial";
    case AdFormat::Rewarded: return "rewarded";
    }
    return "?";
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A regular file inside the data folder, at most the data file cap (a FIFO or a folder in its
// place is refused at once).
bool ReadFile(const std::string& name, std::string& out, std::string& error) {
    // Checked before the name is joined to the folder path, so a rejected name never reaches the
    // file system.
    if (!IsDataRelativePath(name)) {
        error = name + ": a data path must be relative and stay inside the data folder";
        return false;
    }
    return ReadRegularFile(DataDirectory() + "/" + name, out, &error, name);
}

}  // namespace

HouseNetwork& HouseNetwork::Get() {
    // Built on the first call, which C++ makes safe across threads. Until BeginSession runs, the
    // thread of that first call counts as the main thread.
    static HouseNetwork network;
    return network;
}

void HouseNetwork::BeginSession() {
    Lock lock(mutex_);
    // Slots still held by ad objects keep their old number and so fail Live(). Their later loads
    // and shows do nothing, and their events are dropped.
    ++session_;
    mainThread_ = std::this_thread::get_id();
    now_ = 0;
    raiseSeq_ = 0;
    slots_.clear();
    // Restarting the counts makes a new session repeat the same draws for the same seed, unit and
    // order of loads.
    attempts_.clear();
    queue_.clear();
    initCalled_ = initDone_ = false;
    initAt_ = 0;
    initStatus_ = {};
    initApplicationId_.clear();
    initCallbacks_.clear();
    iosPause_ = firstConsent_ = secondConsent_ = false;
    fullScreen_.reset();
    rewardGranted_ = false;
}

// ---------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------

const AdsConfig& HouseNetwork::ConfigLocked() {
    if (!configLoaded_) {
        // Set before the read, so a missing or broken file is tried and logged once rather than on
        // each call. The caller must hold mutex_, which is not recursive.
        configLoaded_ = true;
        std::string text, error;
        AdsConfig c;
        // Parses into a local, so config_ changes only after both steps succeed.
        if (ReadFile(kDefaultConfig, text, error) && ParseAdsConfig(text, kDefaultConfig, c, &error))
            config_ = std::move(c);
        if (!error.empty()) {
            Log::Error("Ads are switched off: " + error);
            config_ = AdsConfig{};
            config_.enabled = false;
            // Kept after the log line because initialisation and Load repeat it in the errors they
            // report.
            configError_ = error;
        }
    }
    return config_;
}

// Replaces the settings as a whole, so options applied earlier through Configure are lost: load
// first, then configure. On failure the current settings stay. Reading and parsing happen outside
// the lock.
bool HouseNetwork::LoadConfig(std::string_view dataPath, std::string* error) {
    std::string text, why;
    AdsConfig c;
    std::string name(dataPath);
    if (ReadFile(name, text, why) && ParseAdsConfig(text, name, c, &why)) {
        Lock lock(mutex_);
        config_ = std::move(c);
        // Stops ConfigLocked from later reading the default file over these settings.
        configLoaded_ = true;
        configError_.clear();
        return true;
    }
    if (error) *error = why;
    return false;
}

bool HouseNetwork::Configure(std::string_view options, std::string* error) {
    Lock lock(mutex_);
    // Brings in the default file first. Otherwise the first later use of the settings would load
    // it over the options applied here.
    ConfigLocked();
    return ApplyAdsOptions(options, config_, error);
}

AdsConfig HouseNetwork::Config() {
    Lock lock(mutex_);
    // The return type makes this a copy taken under the lock, so callers can read it while another
    // thread changes the settings.
    return ConfigLocked();
}

// ---------------------------------------------------------------------------------------
// Initialisation and switches
// ---------------------------------------------------------------------------------------

void HouseNetwork::Initialize(std::string_view applicationId, std::function<void(const InitializationStatus&)> onComplete) {
    Lock lock(mutex_);
    // The first call fixes the application id and the due time; later calls just add callbacks.
    // With the clock at 3 and an initLatency of 0.5, initialisation is due at 3.5.
    if (!initCalled_) {
        initCalled_ = true;
        initApplicationId_ = std::string(applicationId);
        initAt_ = now_ + ConfigLocked().initLatency;
    }
    if (!onComplete) return;
    if (!initDone_) {
        initCallbacks_.push_back(std::move(onComplete));
        return;
    }
    // Even when initialisation is already done, the callback goes through the queue, so it runs
    // from Deliver and not inside the caller's Initialize.
    detail::QueuedEvent e;
    e.call = [cb = std::move(onComplete), status = initStatus_] { cb(status); };
    queue_.push_back(std::move(e));
}

void HouseNetwork::SetIosPauseOnBackground(bool on) { Lock lock(mutex_); iosPause_ = on; }
bool HouseNetwork::IosPauseOnBackground() { Lock lock(mutex_); return iosPause_; }
// Both consents are copied into the status when initialisation completes; a change after that does
// not alter the reported status.
void HouseNetwork::SetFirstAdapterConsent(bool on) { Lock lock(mutex_); firstConsent_ = on; }
void HouseNetwork::SetSecondAdapterConsent(bool on) { Lock lock(mutex_); secondConsent_ = on; }

// Runs its body once per session, from Deliver with the lock held. It settles the status, queues
// the waiting callbacks, then starts or fails the loads that were waiting.
void HouseNetwork::CompleteInitLocked() {
    if (!initCalled_ || initDone_ || !Due(initAt_)) return;
    initDone_ = true;
    const AdsConfig& c = ConfigLocked();
    initStatus_ = {};
    initStatus_.firstAdapterUserConsent = firstConsent_;
    initStatus_.secondAdapterGdprConsent = secondConsent_;
    // A configuration error comes first, because comparing application ids against fallback
    // settings would give a misleading message.
    if (!configError_.empty()) initStatus_.message = "Ads are not configured: " + configError_;
    else if (initApplicationId_ != c.applicationId) initStatus_.message = "Unknown application id '" + initApplicationId_ + "'";
    initStatus_.ready = initStatus_.message.empty();
    // Queued ahead of the failures below, so the game hears the initialisation result before the
    // loads that waited on it fail.
    for (auto& cb : initCallbacks_) {
        detail::QueuedEvent e;
        e.call = [cb = std::move(cb), status = initStatus_] { cb(status); };
        queue_.push_back(std::move(e));
    }
    initCallbacks_.clear();
    for (auto& weak : slots_) {
        auto s = weak.lock();
        if (!s || !Live(*s) || s->load != AdSlot::Load::WaitingForInit) continue;
        if (initStatus_.ready) {
            s->load = AdSlot::Load::Loading;
            // Latency counts from here, not from the Load call. A load made at 0 with latency 1,
            // with initialisation completing at 0.5, is ready at 1.5.
            s->readyAt = now_ + s->latency;
        } else {
            s->load = AdSlot::Load::Idle;
            Queue(s, AdEventKind::FailedToLoad, {AdErrorCode::NotInitialised, initStatus_.message});
        }
    }
}

// ---------------------------------------------------------------------------------------
// Ads
// ---------------------------------------------------------------------------------------

HouseNetwork::SlotPtr HouseNetwork::Create(AdFormat format, const std::string& unitId, AdBase* owner) {
    Lock lock(mutex_);
    auto s = std::make_shared<AdSlot>();
    s->format = format;
    s->unitId = unitId;
    s->owner = owner;
    s->session = session_;
    // A new banner starts in front of those raised before it.
    s->raisedSeq = ++raiseSeq_;
    std::erase_if(slots_, [](const std::weak_ptr<AdSlot>& w) { return w.expired(); });
    // The list holds weak pointers: the caller's returned pointer keeps the slot alive, and
    // expired entries are pruned here and in ResolveLoadsLocked.
    slots_.push_back(s);
    return s;
}

// Adds to the queue without calling any handler, so it can be used with the lock held, as it must
// be. The event holds its slot weakly and is dropped if the slot is gone by delivery.
void HouseNetwork::Queue(const SlotPtr& slot, AdEventKind kind, AdError error) {
    detail::QueuedEvent e;
    e.slot = slot;
    e.kind = kind;
    e.error = std::move(error);
    // The reward is fixed when it is queued; changing the settings before delivery does not alter
    // it.
    if (kind == AdEventKind::EarnedReward) e.reward = {ConfigLocked().rewardType, ConfigLocked().rewardAmount};
    queue_.push_back(std::move(e));
}

bool HouseNetwork::CheckUnitLocked(const SlotPtr& slot) {
    const AdsConfig& c = ConfigLocked();
    const std::string& u = slot->unitId;
    bool known = true;
    // Three units share the rewarded format, so it is the starting value and the banner and
    // interstitial matches replace it.
    AdFormat served = AdFormat::Rewarded;
    if (u == c.bannerUnit) served = AdFormat::Banner;
    else if (u == c.interstitialUnit) served = AdFormat::Interstitial;
    else known = !u.empty() && (u == c.giftUnit || u == c.doubledPayUnit || u == c.reviveUnit);
    if (!known) {
        Queue(slot, AdEventKind::FailedToLoad, {AdErrorCode::InvalidRequest, "Unknown ad unit '" + u + "'"});
        return false;
    }
    if (served != slot->format) {
        Queue(slot, AdEventKind::FailedToLoad,
              {AdErrorCode::InvalidRequest, "Ad unit '" + u + "' serves " + FormatName(served) + " ads, not " +
                                                FormatName(slot->format) + " ads"});
        return false;
    }
    return true;
}

// Narrows the creatives to those the request may see, then to those sharing a keyword if there are
// any. Keywords are a preference: without a match, an eligible creative still serves.
bool HouseNetwork::ChooseCreative(const AdRequest& request, uint64_t pick, HouseCreative& out) {
    const AdsConfig& c = ConfigLocked();
    const bool child = request.childDirected();
    // Without a stated gender this is empty, so creatives for "male" or "female" are passed over.
    const char* gender = request.gender() == Gender::Male ? "male" : request.gender() == Gender::Female ? "female" : "";
    // These point into config_.creatives and hold while the lock is held; the chosen creative is
    // copied out.
    std::vector<const HouseCreative*> eligible, preferred;
    for (const auto& h : c.creatives) {
        if (child && !h.childSafe) continue;
        // A child-directed request takes only audience "any", whatever gender it states.
        if (h.audience != "any" && (child || h.audience != gender)) continue;
        eligible.push_back(&h);
        for (const auto& k : request.keywords())
            if (Contains(h.keywords, k)) {
                preferred.push_back(&h);
                // One entry per creative, however many keywords match; duplicates would raise its
                // chance of being picked.
                break;
            }
    }
    const auto& from = preferred.empty() ? eligible : preferred;
    // Also keeps the modulo below from dividing by zero. With 3 candidates, a pick of 7 takes
    // index 1.
    if (from.empty()) return false;
    out = *from[pick % from.size()];
    return true;
}

// Settles the whole result when the load starts: delay, fill, creative or error, and test mark.
// ResolveLoadsLocked later just publishes it, so settings changed meanwhile do not affect a load
// under way.
void HouseNetwork::DecideOutcome(AdSlot& s, const AdRequest& request) {
    const AdsConfig& c = ConfigLocked();
    // The count belongs to the unit, so ad objects with the same unit share one sequence, starting
    // at 1. Loads refused earlier in Load do not use up a number.
    Random rng(DrawSeed(c.seed, s.unitId, ++attempts_[s.unitId]));
    // All four draws are made in a fixed order, used or not, so changing the fill rate or jitter
    // does not shift the creative or message picked.
    const double fillDraw = UnitDraw(rng);
    const double jitterDraw = UnitDraw(rng);
    const uint32_t creativePick = rng.NextUInt();
    const uint32_t messagePick = rng.NextUInt();
    // A latency of 1 with jitter 0.5 and a draw of 0.25 gives 1 + (-0.5 * 0.5) = 0.75 seconds.
    // Large jitter is cut off at zero.
    s.latency = c.testMode ? c.latency : std::max(0.0, c.latency + (2 * jitterDraw - 1) * c.latencyJitter);
    const bool filled = fillDraw < c.fillRate;
    s.fills = filled && ChooseCreative(request, creativePick, s.pendingCreative);
    // A load can win the fill draw and still fail because no creative suits the request; the error
    // text tells the two apart. failureMessages must hold at least one entry for the modulo.
    if (!s.fills)
        s.failure = {AdErrorCode::NoFill, filled ? "No ad matches the request"
                                                 : c.failureMessages[messagePick % c.failureMessages.size()]};
    s.pendingTestAd = c.testMode || (!c.deviceId.empty() && Contains(request.testDevices(), c.deviceId));
}

void HouseNetwork::Load(const SlotPtr& slot, const AdRequest& request) {
    Lock lock(mutex_);
    AdSlot& s = *slot;
    // A second call while a load is pending is ignored without an event. Loading over content that
    // is ready but unshown is allowed.
    if (!Live(s) || s.load != AdSlot::Load::Idle) return;
    const AdsConfig& c = ConfigLocked();
    if (!initCalled_)
        return Queue(slot, AdEventKind::FailedToLoad, {AdErrorCode::NotInitialised, "MobileAds::Initialize was not called"});
    if (initDone_ && !initStatus_.ready)
        return Queue(slot, AdEventKind::FailedToLoad, {AdErrorCode::NotInitialised, initStatus_.message});
    if (!c.enabled) {
        std::string why = configError_.empty() ? "Ads are switched off" : "Ads are not configured: " + configError_;
        return Queue(slot, AdEventKind::FailedToLoad, {AdErrorCode::Disabled, why});
    }
    if (!CheckUnitLocked(slot)) return;
    // Comes before the wait for initialisation, so CompleteInitLocked already has a latency to
    // count from.
    DecideOutcome(s, request);
    if (initDone_) {
        s.load = AdSlot::Load::Loading;
        s.readyAt = now_ + s.latency;
    } else {
        s.load = AdSlot::Load::WaitingForInit;
    }
}

bool HouseNetwork::HasContent(const SlotPtr& slot) {
    Lock lock(mutex_);
    return Live(*slot) && slot->hasContent;
}

void HouseNetwork::Show(const SlotPtr& slot) {
    Lock lock(mutex_);
    if (!Live(*slot)) return;
    if (!slot->hasContent)
        return Queue(slot, AdEventKind::FailedToShow, {AdErrorCode::NotLoaded, "The ad is not loaded"});
    if (fullScreen_)
        return Queue(slot, AdEventKind::FailedToShow,
                     {AdErrorCode::AlreadyShowing, "Another full-screen ad is already showing"});
    const AdsConfig& c = ConfigLocked();
    const bool rewarded = slot->format == AdFormat::Rewarded;
    // Each load pays for one show. Clearing this at once also lets the same ad load its next
    // content while this one is on screen.
    slot->hasContent = false;
    fullScreen_ = slot;
    // A copy, because a load finishing during the show overwrites slot->creative.
    shownCreative_ = slot->creative;
    shownTestAd_ = slot->testAd;
    // With the default timings and a show at 10, an interstitial can close at 12. A rewarded ad
    // can close at once but pays at 15, so closing earlier earns nothing.
    closeAt_ = now_ + (rewarded ? c.rewardedCloseDelay : c.interstitialCloseDelay);
    rewardAt_ = now_ + c.rewardedDuration;
    rewardGranted_ = false;
    Queue(slot, AdEventKind::Opening);
}

void HouseNetwork::SetBannerLayout(const SlotPtr& slot, AdSize size, AdPosition position) {
    Lock lock(mutex_);
    slot->size = size;
    slot->position = position;
}

void HouseNetwork::SetBannerVisible(const SlotPtr& slot, bool visible) {
    Lock lock(mutex_);
    if (!Live(*slot)) return;
    slot->visible = visible;
    // Showing a banner again brings it to the front even if it was already visible.
    if (visible) slot->raisedSeq = ++raiseSeq_;
}

bool HouseNetwork::BannerVisible(const SlotPtr& slot) {
    Lock lock(mutex_);
    return Live(*slot) && slot->visible;
}

void HouseNetwork::Destroy(const SlotPtr& slot) {
    Lock lock(mutex_);
    slot->destroyed = true;
    // Cleared under the lock, where Deliver also reads it, so events still queued for this ad are
    // dropped rather than bound to a dead object.
    slot->owner = nullptr;
    slot->load = AdSlot::Load::Idle;
    slot->hasContent = false;
    slot->visible = false;
    // Takes the ad off the screen without a Closed event, as no owner is left to hear it.
    if (fullScreen_ == slot) fullScreen_.reset();
}

bool HouseNetwork::Destroyed(const SlotPtr& slot) {
    Lock lock(mutex_);
    return slot->destroyed;
}

// ---------------------------------------------------------------------------------------
// The frame: clock, due work, delivery
// ---------------------------------------------------------------------------------------

void HouseNetwork::Advance(double unscaledSeconds) {
    Lock lock(mutex_);
    // Zero, negative and NaN steps are ignored, so the clock does not run backwards within a
    // session.
    if (unscaledSeconds > 0) now_ += unscaledSeconds;
}

void HouseNetwork::ResolveLoadsLocked() {
    std::erase_if(slots_, [](const std::weak_ptr<AdSlot>& w) { return w.expired(); });
    for (auto& weak : slots_) {
        auto s = weak.lock();
        if (!s || !Live(*s) || s->load != AdSlot::Load::Loading || !Due(s->readyAt)) continue;
        // Back to idle before the event goes out, so a handler can load again straight away.
        s->load = AdSlot::Load::Idle;
        // A failed reload also drops content left from an earlier load.
        s->hasContent = s->fills;
        if (s->fills) {
            s->creative = s->pendingCreative;
            s->testAd = s->pendingTestAd;
            Queue(s, AdEventKind::Loaded);
        } else {
            Queue(s, AdEventKind::FailedToLoad, s->failure);
        }
    }
}

void HouseNetwork::GrantRewardIfDueLocked() {
    // Called from Deliver and PressClose; the flag keeps the reward to one per show.
    if (!fullScreen_ || fullScreen_->format != AdFormat::Rewarded || rewardGranted_ || !Due(rewardAt_)) return;
    rewardGranted_ = true;
    Queue(fullScreen_, AdEventKind::EarnedReward);
}

void HouseNetwork::Deliver() {
    std::deque<detail::QueuedEvent> batch;
    {
        Lock lock(mutex_);
        const bool onMainThread = std::this_thread::get_id() == mainThread_;
        assert(onMainThread && "ad events are delivered on the thread that installed the ads system");
        if (!onMainThread) return;
        // Initialisation goes first so that a waiting load with zero latency resolves in this same
        // call.
        CompleteInitLocked();
        ResolveLoadsLocked();
        GrantRewardIfDueLocked();
        batch.swap(queue_);
    }
    // Only what was queued before the drain began: a handler that shows or loads again is
    // answered at the end of the next frame, so handlers can never feed each other forever.
    for (auto& e : batch) {
        // Bound under the lock but called after its release: handlers call back into the network,
        // and the mutex would deadlock. The slot is checked per event, so an ad destroyed by one
        // handler gets nothing more from this batch.
        std::function<void()> call;
        {
            Lock lock(mutex_);
            if (e.call) call = std::move(e.call);
            else if (auto s = e.slot.lock(); s && s->owner && Live(*s)) call = detail::BindEvent(*s->owner, e);
        }
        if (call) call();
    }
}

// ---------------------------------------------------------------------------------------
// Overlay
// ---------------------------------------------------------------------------------------

HouseNetwork::SlotPtr HouseNetwork::FrontBanner() {
    SlotPtr front;
    for (auto& weak : slots_) {
        auto s = weak.lock();
        if (!s || !Live(*s) || s->format != AdFormat::Banner || !s->hasContent || !s->visible) continue;
        if (!front || s->raisedSeq > front->raisedSeq) front = s;
    }
    return front;
}

AdOverlayState HouseNetwork::Overlay() {
    Lock lock(mutex_);
    AdOverlayState st;
    if (fullScreen_) {
        const bool rewarded = fullScreen_->format == AdFormat::Rewarded;
        st.showing = rewarded ? AdOverlayKind::Rewarded : AdOverlayKind::Interstitial;
        st.closeEnabled = Due(closeAt_);
        // Read from the clock, so it can turn true shortly before the reward event is queued at
        // the end of the frame.
        st.rewardEarned = rewarded && Due(rewardAt_);
        // Counts down to the reward for rewarded ads and to the close button for interstitials. A
        // rewarded ad of 5 seconds shown at 10 has 3 left at 12.
        st.secondsLeft = float(std::max(0.0, (rewarded ? rewardAt_ : closeAt_) - now_));
        st.headline = shownCreative_.headline;
        st.callToAction = shownCreative_.callToAction;
        st.testAd = shownTestAd_;
    }
    if (SlotPtr b = FrontBanner()) {
        st.bannerVisible = true;
        st.bannerPosition = b->position;
        st.bannerSize = b->size;
        st.bannerHeadline = b->creative.headline;
        st.bannerCallToAction = b->creative.callToAction;
        st.bannerTestAd = b->testAd;
    }
    return st;
}

bool HouseNetwork::PressClose() {
    Lock lock(mutex_);
    if (!fullScreen_ || !Due(closeAt_)) return false;
    GrantRewardIfDueLocked();  // watched to the end this very frame: the reward still comes first
    // Must precede the reset, which clears the slot the event is queued for.
    Queue(fullScreen_, AdEventKind::Closed);
    fullScreen_.reset();
    return true;
}

bool HouseNetwork::PressCta() {
    std::string url;
    {
        Lock lock(mutex_);
        if (fullScreen_) {
            // No Opening or Closed here: Show queued the first, and the ad stays up until
            // PressClose queues the second.
            Queue(fullScreen_, AdEventKind::LeavingApplication);
            url = shownCreative_.url;
        } else if (SlotPtr b = FrontBanner()) {
            // A banner has no open state of its own, so one press queues the full sequence.
            Queue(b, AdEventKind::Opening);
            Queue(b, AdEventKind::LeavingApplication);
            Queue(b, AdEventKind::Closed);
            url = b->creative.url;
        } else {
            return false;
        }
        // Test mode still queues the events and returns true, but opens no page.
        if (ConfigLocked().testMode) url.clear();
    }
    // Called after the lock is released, so the platform call does not hold up other threads using
    // the network.
    if (!url.empty()) System::OpenURL(url);
    return true;
}

}  // namespace bw
