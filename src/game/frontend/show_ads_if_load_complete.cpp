#include "game/frontend/show_ads_if_load_complete.h"

#include "game/frontend/ads_controller.h"

namespace bw {

void ShowAdsIfLoadComplete::Start() {
    AdsController* ads = AdsController::Instance.get();
    // Only the launch's first menu visit waits: a player back from a battle (often through an
    // interstitial of its own) is not shown a second one on arrival.
    if (ads && ads->count == 0 && !ads->menuVisited) {
        ads->menuVisited = true;
        Invoke("DisableObject", kWaitSeconds);
        return;
    }
    if (ads) ads->menuVisited = true;
    DisableObject();
}

void ShowAdsIfLoadComplete::Update() {
    AdsController* ads = AdsController::Instance.get();
    if (!ads || ads->count != 0 || !ads->InterstitialLoaded() || !IsInvoking("DisableObject")) return;
    CancelInvoke("DisableObject");
    ads->count++;
    Ref<ShowAdsIfLoadComplete> self = this;
    ads->ShowInterstitialAds([self] {
        if (ShowAdsIfLoadComplete* me = self.get()) me->DisableObject();
    });
}

void ShowAdsIfLoadComplete::DisableObject() {
    if (GameObject* shown = obj3D.get()) shown->SetActive(true);
    gameObject().SetActive(false);
}

REGISTER_COMPONENT(ShowAdsIfLoadComplete, Fields(obj3D), Operations(DisableObject));

}  // namespace bw
