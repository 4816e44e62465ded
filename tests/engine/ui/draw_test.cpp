// The draw list: order, colours, fills, text, clipping; and the layouts in data/ui.
#include "engine/ui/ui_draw.h"
#include "platform/scenes.h"
#include "platform/system.h"
#include "ui_fixture.h"

#include <cmath>

namespace bw::test {
namespace {

// Runs at 1920x1080, where a canvas scales by 1 and reference units equal pixels. The helpers find
// a graphic in the last frame's draw list by its exact vertex colour, so a test has to give a
// colour of its own to each graphic it measures, and has to run a frame before it looks.
class Draw : public UiFixture {
protected:
    void SetUp() override {
        // The base sets 1280x720, so it has to run before the size below is chosen.
        UiFixture::SetUp();
        UiScreen::SetSize(1920, 1080);
    }
    // Area of the triangles of the draw list whose vertices carry this exact colour.
    static float AreaOf(const Color& c) {
        const UiDrawList& l = CurrentUiDrawList();
        float area = 0;
        // Written as i + 2 < size because size() - 2 would wrap round on an empty list.
        for (size_t i = 0; i + 2 < l.indices.size(); i += 3) {
            const UiVertex& a = l.vertices[l.indices[i]];
            const UiVertex& b = l.vertices[l.indices[i + 1]];
            const UiVertex& d = l.vertices[l.indices[i + 2]];
            // Only the first vertex decides, and the match is exact: a graphic faded by a group
            // has to be looked up with its faded colour.
            if (!(a.color == c)) continue;
            // Half the absolute cross product, so winding does not matter. Triangles that overlap
            // count twice.
            area += std::fabs((b.position.x - a.position.x) * (d.position.y - a.position.y) -
                              (d.position.x - a.position.x) * (b.position.y - a.position.y)) * 0.5f;
        }
        return area;
    }
    static Rect BoundsOf(const Color& c) {
        const UiDrawList& l = CurrentUiDrawList();
        // The limits start inverted, and stay so (1e9 to -1e9) when no vertex has the colour.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const UiVertex& v : l.vertices)
            if (v.color == c) {
                x0 = std::min(x0, v.position.x); x1 = std::max(x1, v.position.x);
                y0 = std::min(y0, v.position.y); y1 = std::max(y1, v.position.y);
            }
        return Rect::MinMaxRect(x0, y0, x1, y1);
    }
};

// A world-space canvas (a health bar over an enemy) reaches the screen through the camera's
// projection, under the screen overlay; parts behind the camera, or no camera, draw nothing.
TEST_F(Draw, WorldCanvasesDrawThroughTheCameraUnderTheOverlay) {
    // Sorting order -5 is below the bar's 0, yet the crosshair must still come last: an overlay
    // canvas draws after a world one whatever their orders.
    GameObject* hud = MakeCanvas("Hud", -5);
    Element(hud, "Crosshair", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}})->GetComponent<Image>()->color = Color{0, 0, 1, 1};
    GameObject* bar = MakeCanvas("Bar");
    bar->GetComponent<Canvas>()->renderMode = Canvas::RenderMode::World;
    bar->GetComponent<RectTransform>()->sizeDelta = {300, 36};
    bar->transform().SetPosition({0, 2, 10});
    bar->transform().SetLocalScale({0.01f, 0.01f, 0.01f});  // 3 m by 0.36 m
    const Color red{1, 0, 0, 1};
    auto* fill = Element(bar, "Fill", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}})->GetComponent<Image>();
    fill->color = red;
    fill->fillMethod = Image::FillMethod::Horizontal;
    fill->fillAmount = 0.5f;

    Frames(1);
    EXPECT_EQ(AreaOf(red), 0) << "no camera: laid out, not drawn";
    // A pinhole camera at the origin looking along +z, 100 pixels per metre at 1 m.
    SetUiWorldProjection([](const Vector3& w, Vector3& s) {
        // The third component carries the depth. The function returns true even for points behind
        // the camera, so the bar at z = -10 can be dropped only because its depth is negative.
        s = {960 + 100 * w.x / w.z, 540 + 100 * w.y / w.z, w.z};
        return true;
    });
    Frames(1);
    Rect r = BoundsOf(red);
    // At 10 m the camera gives 10 pixels per metre. The 3 m bar is 30 pixels wide about x 960, and
    // its left half spans 945 to 960. Its centre, 2 m up, lands at y 560, and 0.36 m of height
    // gives 1.8 pixels either side.
    EXPECT_NEAR(r.xMin(), 960 - 15, 0.01f);
    EXPECT_NEAR(r.xMax(), 960, 0.01f) << "half filled, from the left";
    EXPECT_NEAR(r.yMin(), 540 + 20 - 1.8f, 0.01f);
    EXPECT_NEAR(r.yMax(), 540 + 20 + 1.8f, 0.01f);
    EXPECT_EQ(CurrentUiDrawList().vertices.back().color, (Color{0, 0, 1, 1})) << "the overlay draws over the world";
    bar->transform().SetPosition({0, 2, -10});
    Frames(1);
    EXPECT_EQ(AreaOf(red), 0) << "behind the camera";
    // TearDown restores only the screen size, so the projection is removed here, before another
    // test can draw through it.
    SetUiWorldProjection(nullptr);
}

TEST_F(Draw, ImagesDrawInOrderWithTheirColourTintAndFill) {
    // Created first but with the higher order, so blue coming last below is due to the sorting
    // order and not to creation order.
    GameObject* top = MakeCanvas("Top", 3);
    GameObject* canvas = MakeCanvas("Main", 0);
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, faded{1, 1, 0, 1};
    Element(top, "Over", {})->GetComponent<Image>()->color = blue;
    Element(canvas, "Under", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 200}})->GetComponent<Image>()->color = red;
    auto* bar = Element(canvas, "Bar", {{0, 1}, {0, 1}, {0, 1}, {0, 0}, {400, 100}})->GetComponent<Image>();
    bar->color = green;
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->fillAmount = 0.25f;
    auto* pie = Element(canvas, "Pie", {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {200, 200}})->GetComponent<Image>();
    pie->color = faded;
    pie->fillMethod = Image::FillMethod::Radial360;
    // In a square, each 45 degree sector about the centre covers an eighth of the area. 0.625 is
    // five such sectors, so the area is exactly 25000 of 40000; a fraction between eighths would
    // not match its share so neatly.
    pie->fillAmount = 0.625f;
    Element(canvas, "Invisible", {})->GetComponent<Image>()->color = Color::clear();
    Frames(1);

    const UiDrawList& l = CurrentUiDrawList();
    // The two canvases and the three fill styles all end up in this one batch.
    EXPECT_EQ(l.batches.size(), 1u) << "atlas sprites and plain rectangles share one batch";
    EXPECT_NEAR(AreaOf(red), 400 * 200, 1);
    EXPECT_NEAR(AreaOf(green), 100 * 100, 1) << "a quarter of the bar";
    Rect g = BoundsOf(green);
    EXPECT_NEAR(g.xMin(), 0, 1e-3);
    EXPECT_NEAR(g.xMax(), 100, 1e-3) << "filled from the left";
    EXPECT_NEAR(AreaOf(faded), 200 * 200 * 0.625f, 1) << "a radial fill covers its share of the rectangle";
    EXPECT_EQ(l.vertices.back().color, blue) << "the canvas with the higher sorting order draws last";
    EXPECT_EQ(AreaOf(Color::clear()), 0) << "fully transparent graphics emit nothing";

    // A group fades everything below it; a pressed button's tint multiplies in.
    canvas->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Frames(1);
    // The group changes the vertex alpha and leaves the 80000 pixels of geometry alone. 0.5 is
    // exact in a float, so the exact colour lookup still finds it.
    EXPECT_NEAR(AreaOf(Color{1, 0, 0, 0.5f}), 400 * 200, 1);
}

TEST_F(Draw, TextLiesInsideItsRectangleAndBreaksLines) {
    GameObject* canvas = MakeCanvas();
    // Made without an image, so that the glyphs are the only geometry in the draw list when the
    // quads are counted.
    auto* text = Element(canvas, "Label", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 300}}, false)->AddComponent<Text>();
    text->text = "Upgrade\n25000";
    text->fontSize = 40;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = Color{0, 1, 1, 1};
    Frames(1);
    Rect box = BoundsOf(text->color);
    ASSERT_GT(box.width, 0);
    Rect area = text->GetComponent<RectTransform>()->screenRect();
    EXPECT_GE(box.xMin(), area.xMin());
    EXPECT_LE(box.xMax(), area.xMax());
    EXPECT_NEAR(box.center().x, area.center().x, 6) << "centred";
    EXPECT_NEAR(box.center().y, area.center().y, 12);
    // At size 40 the two limits are 44.8 and 104 pixels.
    EXPECT_GT(box.height, 1.6f * 40 * 0.7f) << "two lines";
    EXPECT_LT(box.height, 2.6f * 40);
    // Two triangles, six indices, per quad. "Upgrade" gives 7 and "25000" gives 5; the line break
    // gives none.
    size_t quads = CurrentUiDrawList().indices.size() / 6;
    EXPECT_EQ(quads, 12u) << "one quad per glyph";

    // Wrapping at spaces inside a narrow rectangle.
    text->text = "Buy the support turret now";
    text->GetComponent<RectTransform>()->sizeDelta = {200, 300};
    Frames(1);
    Rect wrapped = BoundsOf(text->color);
    EXPECT_LE(wrapped.width, 200 + 1);
    // More than two font sizes high, so the sentence really was broken into lines.
    EXPECT_GT(wrapped.height, 80);
    EXPECT_GT(text->preferredWidth(), 200) << "unwrapped it would not fit";
}

TEST_F(Draw, MasksSetTheBatchClip) {
    GameObject* canvas = MakeCanvas();
    // No image here, so the mask itself adds nothing to the draw list and the two batches belong
    // to Content and After.
    GameObject* view = Element(canvas, "View", {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 200}}, false);
    view->AddComponent<RectMask2D>();
    Element(view, "Content", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1200, 200}});
    Element(canvas, "After", {});
    Frames(1);
    const UiDrawList& l = CurrentUiDrawList();
    // Plain rectangles would otherwise share a batch; the change of clip is what splits them.
    ASSERT_EQ(l.batches.size(), 2u);
    EXPECT_EQ(l.batches[0].clip, (Rect{100, 100, 400, 200}));
    // An all-zero rectangle marks a batch that is not clipped, as After lies outside the mask's
    // subtree.
    EXPECT_EQ(l.batches[1].clip, (Rect{0, 0, 0, 0}));
}

TEST_F(Draw, GalleryLayoutLoadsAndItsControlsAnswer) {
    ASSERT_TRUE(SceneManager::LoadSceneFile("ui/gallery.json"));
    Frames(1);
    EXPECT_GT(CurrentUiDrawList().indices.size(), 0u);
    auto* slider = GameObject::Find("Gallery/Panel/Slider")->GetComponent<Slider>();
    ASSERT_TRUE(InputInjector::DragUi("Gallery/Panel/Slider", {-1000, 0}, 5));
    // The injected drag plays out over the frames that follow, so more are run than its five
    // steps. 1000 pixels to the left overshoots the track, and the value stops at 0.
    Frames(8);
    EXPECT_EQ(slider->value, 0);
    ASSERT_TRUE(InputInjector::ClickUi("Gallery/Panel/Reset"));
    Frames(2);
    EXPECT_EQ(slider->value, 0.5f) << "the reset button's binding set the slider";
    // Checked before the click, because Find also gives null for a wrong path. Only a panel that
    // was found first can show that the toggle hid it.
    ASSERT_TRUE(GameObject::Find("Gallery/Panel/Details"));
    ASSERT_TRUE(InputInjector::ClickUi("Gallery/Panel/ShowDetails"));
    Frames(2);
    EXPECT_FALSE(GameObject::Find("Gallery/Panel/Details")) << "the toggle's value switched the panel off";
}

TEST_F(Draw, LoadingScreenHoldsItsSlider) {
    TemplateRef loading = TemplateRef::Load("ui/loading_screen.json");
    ASSERT_TRUE(loading);
    GameObject* screen = loading.Instantiate();
    Transform* s = screen->transform().Find("Load_Slider");
    ASSERT_TRUE(s);
    auto* slider = s->gameObject().GetComponent<Slider>();
    ASSERT_TRUE(slider);
    // Set before the first frame, which then carries the value to the fill: 0.2 becomes the fill's
    // right anchor, a fifth of the way across its area.
    slider->value = 0.2f;
    Frames(1);
    Transform* fill = s->Find("Fill Area/Fill");
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->gameObject().GetComponent<RectTransform>()->anchorMax.x, 0.2f, 1e-5);
}

}  // namespace
}  // namespace bw::test
