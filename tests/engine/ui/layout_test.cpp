// Layout: anchors, pivot, sizes and scale inside a canvas scaled with the screen.
#include "ui_fixture.h"

namespace bw::test {
namespace {

// Adds nothing to the fixture, so a test starts at 1280x720, where a canvas scales by 720 / 1080,
// unless it picks a size itself. Expected edges are in screen pixels with y upwards, while
// anchored positions and sizes are in reference units.
class Layout : public UiFixture {};

// Takes the four edges, not a position and size, and allows a hundredth of a pixel.
void ExpectRect(const Rect& got, float x0, float y0, float x1, float y1, const char* what) {
    const float eps = 1e-2f;
    EXPECT_NEAR(got.xMin(), x0, eps) << what;
    EXPECT_NEAR(got.yMin(), y0, eps) << what;
    EXPECT_NEAR(got.xMax(), x1, eps) << what;
    EXPECT_NEAR(got.yMax(), y1, eps) << what;
}

TEST_F(Layout, RectanglesFollowAnchorsPivotAndScaleAtEveryScreenSize) {
    GameObject* canvas = MakeCanvas();
    GameObject* corner = Element(canvas, "Corner", {{1, 0}, {1, 0}, {1, 0}, {-20, 30}, {200, 100}});
    // Stretched to the canvas, so the size is a difference from the parent's: -40 and -60 about a
    // centred pivot take 20 off each side and 30 off the top and bottom.
    GameObject* inset = Element(canvas, "Inset", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}});
    GameObject* top = Element(canvas, "Top", {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -10}, {600, 80}});
    GameObject* scaled = Element(corner, "Scaled", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {50, 20}});
    scaled->transform().SetLocalScale({2, 2, 1});
    GameObject* quarter = Element(inset, "Quarter", {{0.5f, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}});

    struct Size { int w, h; };
    for (Size sz : {Size{1280, 720}, Size{1920, 1080}, Size{2400, 1080}, Size{800, 600}}) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        UiScreen::SetSize(sz.w, sz.h);
        Frames(1);
        // By default the height alone sets the scale. At 800x600 it is 0.556, although the width
        // ratio is only 0.417.
        float W = float(sz.w), H = float(sz.h), s = H / 1080.0f;
        EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), s, 1e-6);
        // At 1280x720 the scale is 2/3, so the corner spans x 1133.3 to 1266.7 and y 20 to 86.7.
        ExpectRect(corner->GetComponent<RectTransform>()->screenRect(), W - 220 * s, 30 * s, W - 20 * s, 130 * s, "corner");
        ExpectRect(inset->GetComponent<RectTransform>()->screenRect(), 20 * s, 30 * s, W - 20 * s, H - 30 * s, "inset");
        ExpectRect(top->GetComponent<RectTransform>()->screenRect(), W / 2 - 300 * s, H - 90 * s, W / 2 + 300 * s, H - 10 * s, "top");
        // The centre of the corner element, where the child's bottom-left pivot sits. Its 50 by
        // 20, doubled by the local scale, grows right and up from there to 100 by 40.
        float cx = W - 120 * s, cy = 80 * s;
        ExpectRect(scaled->GetComponent<RectTransform>()->screenRect(), cx, cy, cx + 100 * s, cy + 40 * s, "scaled");
        ExpectRect(quarter->GetComponent<RectTransform>()->screenRect(), W / 2, 30 * s, W - 20 * s, H / 2, "quarter");
        // Sizes are in reference units whatever the screen.
        EXPECT_NEAR(inset->GetComponent<RectTransform>()->rect().height, 1080 - 60, 1e-3);
        // At 800x600 the canvas is 1440 units wide; less the 40 of the inset and halved, that
        // gives 700.
        EXPECT_NEAR(quarter->GetComponent<RectTransform>()->rect().width, (W / s - 40) / 2, 1e-2);
    }
}

TEST_F(Layout, RotationTurnsCornersAboutThePivot) {
    UiScreen::SetSize(1920, 1080);
    GameObject* canvas = MakeCanvas();
    GameObject* bar = Element(canvas, "Bar", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}});
    bar->transform().SetLocalEulerAngles({0, 0, 90});
    Vector3 c[4];
    bar->GetComponent<RectTransform>()->GetWorldCorners(c);
    // Bottom-left (-100, -50) turned a quarter counter-clockwise lands at (50, -100).
    EXPECT_NEAR(c[0].x, 960 + 50, 1e-2);
    EXPECT_NEAR(c[0].y, 540 - 100, 1e-2);
    // The 200 by 100 bar now measures 100 by 200 on screen.
    ExpectRect(bar->GetComponent<RectTransform>()->screenRect(), 910, 440, 1010, 640, "turned");
    // Each point tells the turned bar from the unturned one: 90 above the centre is inside only
    // once turned, 90 to the right only before.
    EXPECT_TRUE(bar->GetComponent<RectTransform>()->ContainsScreenPoint({960, 630}));
    EXPECT_FALSE(bar->GetComponent<RectTransform>()->ContainsScreenPoint({1050, 540}));
}

TEST_F(Layout, MatchWidthScalesByWidth) {
    GameObject* canvas = MakeCanvas();
    auto* c = canvas->GetComponent<Canvas>();
    c->matchWidthOrHeight = 0;
    UiScreen::SetSize(960, 1080);
    // No frame has run since the resize: the factor follows the current screen size and settings
    // at once. Here it is 960 / 1920, while the height ratio is 1.
    EXPECT_NEAR(c->scaleFactor(), 0.5f, 1e-6);
    c->matchWidthOrHeight = 0.5f;  // geometric mean of 0.5 and 1
    // About 0.707; an arithmetic mean would give 0.75.
    EXPECT_NEAR(c->scaleFactor(), std::sqrt(0.5f), 1e-6);
    c->scaleWithScreenSize = false;
    EXPECT_EQ(c->scaleFactor(), 1);
}

TEST_F(Layout, ExpandKeepsTheWholeReferenceRectangleOnScreen) {
    GameObject* canvas = MakeCanvas();
    auto* c = canvas->GetComponent<Canvas>();
    c->expand = true;
    struct Case { int w, h; float scale; };
    // The smaller of the two ratios wins. 960x720 gives min(0.5, 0.667) = 0.5, so the canvas is
    // 1920 by 1440 units: the spare room goes to the other axis and nothing of the reference
    // rectangle is cut off.
    for (Case k : {Case{1920, 1080, 1}, Case{2340, 1080, 1}, Case{960, 720, 0.5f}, Case{800, 480, 800 / 1920.0f},
                   Case{720, 1280, 0.375f}}) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        UiScreen::SetSize(k.w, k.h);
        Frames(1);
        EXPECT_NEAR(c->scaleFactor(), k.scale, 1e-5);
        Rect r = canvas->GetComponent<RectTransform>()->rect();
        EXPECT_GE(r.width, 1920 - 1e-2);
        EXPECT_GE(r.height, 1080 - 1e-2);
    }
}

TEST_F(Layout, MovingTheTransformMovesTheElementAndItsAnchoredPosition) {
    UiScreen::SetSize(1920, 1080);
    GameObject* canvas = MakeCanvas();
    GameObject* panel = Element(canvas, "Panel", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 400}});
    GameObject* marker = Element(canvas, "Marker", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}});
    Frames(1);
    EXPECT_NEAR(marker->transform().position().x, 960, 1e-3) << "an overlay element's position is in pixels";

    marker->transform().SetPosition({300, 250, 0});
    Frames(1);
    auto* rt = marker->GetComponent<RectTransform>();
    EXPECT_NEAR(Centre(marker).x, 300, 1e-2);
    // The anchors sit at the canvas centre (960, 540), so the position becomes (-660, -290).
    EXPECT_NEAR(rt->anchoredPosition.x, 300 - 960, 1e-2);
    EXPECT_NEAR(rt->anchoredPosition.y, 250 - 540, 1e-2);

    // Re-parented keeping its place: the anchored position is now relative to the panel.
    marker->transform().SetParent(&panel->transform(), true);
    Frames(1);
    EXPECT_NEAR(Centre(marker).x, 300, 1e-2);
    EXPECT_NEAR(rt->anchoredPosition.x, 300 - 300, 1e-2) << "the panel's centre is at x 300";
    EXPECT_NEAR(rt->anchoredPosition.y, 250 - 300, 1e-2);

    // Moving the anchored position moves the transform.
    rt->anchoredPosition = {50, 0};
    Frames(1);
    EXPECT_NEAR(marker->transform().position().x, 350, 1e-2);
    EXPECT_NEAR(marker->transform().position().y, 300, 1e-2);
}

TEST_F(Layout, OffsetsAndSizeKeepTheOtherEdge) {
    GameObject* canvas = MakeCanvas();
    GameObject* e = Element(canvas, "E", {{0, 0}, {1, 0}, {0.5f, 0.5f}, {0, 0}, {0, 50}});
    auto* rt = e->GetComponent<RectTransform>();
    // With these anchors the offsets start at (0, -25) and (0, 25). Moving the lower one to (30,
    // -10) has to change both position and size for the upper one to stay put.
    Vector2 keepMax = rt->offsetMax();
    rt->SetOffsetMin({30, -10});
    EXPECT_NEAR(rt->offsetMin().x, 30, 1e-4);
    EXPECT_NEAR(rt->offsetMax().x, keepMax.x, 1e-4);
    EXPECT_NEAR(rt->offsetMax().y, keepMax.y, 1e-4);
    // Axis 0 is the width. The anchors stay stretched, so the size difference has to absorb the
    // parent's width for the result to be 500.
    rt->SetSizeWithCurrentAnchors(0, 500);
    EXPECT_NEAR(rt->rect().width, 500, 1e-3);
}

}  // namespace
}  // namespace bw::test
