// The ads system and the SDK's free functions.
#include "engine/ads/ads_system.h"

#include "engine/ads/ad_overlay_view.h"
#include "engine/ads/house_network.h"
#include "engine/ui/ui_system.h"
#include "platform/ads.h"

namespace bw {

AdsSystem::AdsSystem() { HouseNetwork::Get().BeginSession(); }
// Ads that outlive the engine report nothing more.
AdsSystem::~AdsSystem() { HouseNetwork::Get().BeginSession(); }

void AdsSystem::OnInput() {
    HouseNetwork::Get().Advance(Time::unscaledDeltaTime());
    if (!overlay_ && Engine::current().GetSystem<UiSystem>()) overlay_ = BuildAdOverlay();
}
void AdsSystem::OnEndOfFrame() {
    HouseNetwork::Get().Deliver();
    // What the handlers just did (a banner hidden on load, a show) is on screen for the next
    // frame's pointer routing.
    if (GameObject* o = overlay_.get())
        if (auto* view = o->GetComponent<AdOverlayView>()) view->Sync();
}

void InstallAds(Engine& engine) {
    if (engine.GetSystem<AdsSystem>()) return;
    HouseNetwork::Get().Config();  // reads data/ads/config.json now rather than at the first ad
    engine.AddSystem<AdsSystem>();
}

bool LoadAdsConfig(std::string_view dataPath, std::string* error) { return HouseNetwork::Get().LoadConfig(dataPath, error); }
bool ConfigureAds(std::string_view options, std::string* error) { return HouseNetwork::Get().Configure(options, error); }

AdsIdentifiers GetAdsIdentifiers() {
    AdsConfig c = HouseNetwork::Get().Config();
    return {c.applicationId, c.bannerUnit, c.interstitialUnit, c.giftUnit, c.doubledPayUnit, c.reviveUnit};
}

AdOverlayState AdsOverlay() { return HouseNetwork::Get().Overlay(); }
bool AdsPressClose() { return HouseNetwork::Get().PressClose(); }
bool AdsPressCta() { return HouseNetwork::Get().PressCta(); }

}  // namespace bw
