// The overlay canvas that draws the house ads and binds their buttons.
#include "engine/ads/ad_overlay_view.h"

#include "platform/ads.h"
#include "platform/ui.h"

#include <cmath>

namespace bw {

// Builds the ad overlay's object tree once, then keeps it matching the state that AdsOverlay()
// returns. BuildAdOverlay creates the root and view, the two builder functions fill in the view's
// references, and Sync must come after them because it writes through those references. LateUpdate
// repeats Sync each frame. Presses travel the other way: a button only calls AdsPressCta or
// AdsPressClose, and whatever that changes in the ad state appears at a later Sync.
REGISTER_COMPONENT(AdOverlayView);

namespace {

const Color kPanel{0.08f, 0.10f, 0.14f, 0.97f};
const Color kBannerColour{0.13f, 0.17f, 0.24f, 1};
const Color kCtaColour{0.95f, 0.55f, 0.12f, 1};
const Color kCloseColour{0.85f, 0.85f, 0.88f, 1};
const Color kLight{1, 1, 1, 1};
const Color kDark{0.1f, 0.1f, 0.1f, 1};
const Color kHint{0.75f, 0.8f, 0.9f, 1};

// Anchors and pivot are fractions from 0 to 1; position and size are in canvas units. The brace
// lists below follow the member order: anchorMin, anchorMax, pivot, position, size. When the
// anchors differ, size is added to the span between them instead of being the full extent.
struct Box {
    Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 position{0, 0}, size{100, 100};
};
// The anchors span the whole parent and add nothing, so the element is exactly as large as its
// parent.
const Box kStretch{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};

// A null parent creates the object without one.
GameObject* Element(GameObject* parent, const char* name, const Box& box) {
    GameObject* o = GameObject::Create(name, parent ? &parent->transform() : nullptr);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = box.anchorMin;
    rt->anchorMax = box.anchorMax;
    rt->pivot = box.pivot;
    rt->anchoredPosition = box.position;
    rt->sizeDelta = box.size;
    return o;
}

Image* Fill(GameObject* o, const Color& colour, const char* sprite = "") {
    auto* img = o->AddComponent<Image>();
    img->color = colour;
    img->sprite = sprite;
    return img;
}

Text* Label(GameObject* parent, const char* name, const Box& box, int fontSize, const Color& colour,
            TextAnchor alignment = TextAnchor::MiddleCenter) {
    auto* t = Element(parent, name, box)->AddComponent<Text>();
    t->fontSize = fontSize;
    t->color = colour;
    t->alignment = alignment;
    // Text must not catch pointers, or a press on a label would miss the button beneath it.
    t->raycastTarget = false;
    return t;
}

// The listener holds just a plain function pointer, so it does not depend on the view's lifetime.
// The bool result of the press is ignored.
Button* PressButton(GameObject* o, bool (*press)()) {
    auto* b = o->AddComponent<Button>();
    b->AddListener([press] { press(); });
    return b;
}

// Sync runs every frame, so text is written only when it differs. A reference whose object is gone
// is skipped.
void SetText(const Ref<Text>& t, const std::string& value) {
    if (Text* text = t.get(); text && text->text != value) text->text = value;
}

void SetActive(const ObjectRef& o, bool on) {
    if (GameObject* g = o.get(); g && g->activeSelf() != on) g->SetActive(on);
}

// Rounds up, so 4.2 shows as "5" and the count reaches "0" only at the end. The small subtraction
// absorbs float error: 5.00005 shows "5", not "6".
std::string Seconds(float s) { return std::to_string(int(std::ceil(s - 1e-4f))); }

void BuildBanner(GameObject* root, AdOverlayView& view) {
    // The edge and size given here are placeholders until Sync applies the ad's own.
    GameObject* banner = Element(root, "Banner", {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 0}, {640, 100}});
    Fill(banner, kBannerColour);
    PressButton(banner, AdsPressCta);
    view.banner = banner;
    view.bannerRect = banner->GetComponent<RectTransform>();
    // Stretched with a width of -24, which leaves a margin of 12 units on each side at whatever
    // width Sync gives the banner.
    view.bannerHeadline = Label(banner, "Headline", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, 0}}, 26, kLight);
    view.bannerTestLabel = Label(banner, "TestLabel", {{0, 1}, {0, 1}, {0, 1}, {8, -4}, {160, 28}}, 18, kHint,
                                 TextAnchor::UpperLeft);
    banner->SetActive(false);
}

void BuildFullScreen(GameObject* root, AdOverlayView& view) {
    GameObject* panel = Element(root, "FullScreen", kStretch);
    Fill(panel, kPanel);  // a raycast target: nothing beneath takes pointers while an ad shows
    view.fullScreen = panel;
    view.headline = Label(panel, "Headline", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {1400, 320}}, 56, kLight);
    view.testLabel = Label(panel, "TestLabel", {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -40}, {400, 50}}, 30, kHint);
    view.countdown = Label(panel, "Countdown", {{0, 1}, {0, 1}, {0, 1}, {40, -40}, {900, 60}}, 34, kHint,
                           TextAnchor::UpperLeft);

    // Placed clear of the headline: that spans -40 to 280 around the centre, and this spans -220
    // to -100, leaving a gap of 60.
    GameObject* cta = Element(panel, "Cta", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -160}, {520, 120}});
    Fill(cta, kCtaColour, "rounded");
    PressButton(cta, AdsPressCta);
    view.ctaLabel = Label(cta, "Label", kStretch, 44, kDark);

    GameObject* close = Element(panel, "Close", {{1, 1}, {1, 1}, {1, 1}, {-40, -40}, {110, 110}});
    Fill(close, kCloseColour, "circle");
    view.close = PressButton(close, AdsPressClose);
    view.closeLabel = Label(close, "Label", kStretch, 48, kDark);
    panel->SetActive(false);
}

}  // namespace

GameObject* BuildAdOverlay() {
    GameObject* root = GameObject::Create("AdsOverlay");
    root->AddComponent<RectTransform>();
    root->AddComponent<Canvas>()->sortingOrder = kOverlaySortingOrder;
    auto* view = root->AddComponent<AdOverlayView>();
    BuildBanner(root, *view);
    BuildFullScreen(root, *view);
    // The overlay must survive scene loads, since it is built once.
    DontDestroyOnLoad(root);
    view->Sync();
    return root;
}

void AdOverlayView::LateUpdate() { Sync(); }

void AdOverlayView::Sync() {
    // One snapshot feeds the whole refresh, so the elements agree with each other.
    const AdOverlayState st = AdsOverlay();
    const bool full = st.showing != AdOverlayKind::None;
    SetActive(fullScreen, full);
    if (full) {
        const bool rewarded = st.showing == AdOverlayKind::Rewarded;
        SetText(headline, st.headline);
        SetText(ctaLabel, st.callToAction);
        SetText(testLabel, st.testAd ? "Test ad" : "");
        if (Button* b = close.get()) b->interactable = st.closeEnabled;
        SetText(closeLabel, st.closeEnabled ? "X" : Seconds(st.secondsLeft));
        // Stays empty for an interstitial, which clears the line left by an earlier rewarded ad.
        std::string line;
        if (rewarded) line = st.rewardEarned ? "Reward earned" : "Reward in " + Seconds(st.secondsLeft) + " s - closing now forfeits it";
        SetText(countdown, line);
    }
    SetActive(banner, st.bannerVisible);
    if (RectTransform* rt = bannerRect.get(); rt && st.bannerVisible) {
        const float edge = st.bannerPosition == AdPosition::Top ? 1.0f : 0.0f;
        // Anchors and pivot share the same edge point, so with a zero position the banner sits
        // flush and extends inward, whether at the top or the bottom.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, edge};
        // For example, 320 by 50 dp becomes 640 by 100 reference units.
        rt->sizeDelta = {st.bannerSize.width * kReferenceUnitsPerDp, st.bannerSize.height * kReferenceUnitsPerDp};
        // The separator is added only with a call to action, so a headline alone has no dangling
        // arrow.
        SetText(bannerHeadline, st.bannerHeadline + (st.bannerCallToAction.empty() ? "" : "  >  " + st.bannerCallToAction));
        SetText(bannerTestLabel, st.bannerTestAd ? "Test ad" : "");
    }
}

}  // namespace bw
