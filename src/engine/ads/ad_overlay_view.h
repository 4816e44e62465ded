#pragma once
// The house ads on screen: a persistent overlay canvas, drawn above every game canvas, that
// mirrors AdsOverlay() each frame. Built by the ads system once the UI system is installed.
//
//   AdsOverlay                     canvas, sorting order kOverlaySortingOrder, kept across loads
//     Banner                       bottom or top edge, 2 reference units per dp; tap = call to action
//       Headline, TestLabel
//     FullScreen                   covers the screen and takes every pointer beneath it
//       Headline, TestLabel, Countdown
//       Cta     (Label)            AdsPressCta
//       Close   (Label)            AdsPressClose; not interactable until close enables
#include "platform/scene.h"

#include <string>

namespace bw {

class Text;
class Button;
class RectTransform;

inline constexpr int kOverlaySortingOrder = 32000;
inline constexpr float kReferenceUnitsPerDp = 2;

class AdOverlayView : public Behaviour {
public:
    void LateUpdate() override;  ///< after the frame's updates: what this frame's calls left on screen

    ObjectRef banner, fullScreen;
    Ref<RectTransform> bannerRect;
    Ref<Text> bannerHeadline, bannerTestLabel;
    Ref<Text> headline, testLabel, countdown, ctaLabel, closeLabel;
    Ref<Button> close;

    /// Refreshes every element from AdsOverlay().
    void Sync();
};

/// Builds the overlay objects (active, kept across scene loads); returns the root.
GameObject* BuildAdOverlay();

}  // namespace bw
