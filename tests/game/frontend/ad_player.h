#pragma once
// The house network as the front end's tests use it: set up for a test and put back after, and
// an interstitial closed the way a player closes it (a tap on its close button).
#include "platform/ads.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>

namespace bw::test {

/// The shipped ad settings with `options` on top (call through ASSERT_NO_FATAL_FAILURE).
inline void UseAds(const char* options) {
    std::string error;
    ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
    ASSERT_TRUE(ConfigureAds(options, &error)) << error;
}

/// Back to the shipped ad settings.
inline void ResetAds() {
    std::string error;
    LoadAdsConfig("ads/config.json", &error);
}

/// Taps the interstitial's close once it can be closed and no other tap is on its way; true
/// when it tapped.
inline bool CloseInterstitialWhenAble() {
    const AdOverlayState ad = AdsOverlay();
    return ad.showing == AdOverlayKind::Interstitial && ad.closeEnabled && InputInjector::pendingFrames() == 0 &&
           InputInjector::ClickUi("AdsOverlay/FullScreen/Close");
}

}  // namespace bw::test
