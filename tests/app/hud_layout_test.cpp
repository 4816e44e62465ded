// The battle screen drawn for real at the screen shapes a player meets (16:9, 19.5:9, 4:3,
// 800x480, portrait): every control lies inside the screen, none covers the crosshair at its
// firing size, and the controls do not cover one another. With BULWARK_HUD_SHOTS=<folder> the
// frames are kept there as hud_<w>x<h>.png (docs/hud holds them).
#include "app/systems.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace bw::app {
namespace {

struct ScreenSize {
    int width, height;
};

void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

std::string Describe(const Rect& r) {
    return "(" + std::to_string(int(r.xMin())) + "," + std::to_string(int(r.yMin())) + ")-(" +
           std::to_string(int(r.xMax())) + "," + std::to_string(int(r.yMax())) + ")";
}

struct Control {
    std::string name;
    Rect rect;
};

/// Every control a thumb can press on the battle screen now (buttons and press areas), by the
/// rectangle of its object; the full-screen look area is not one.
std::vector<Control> Controls() {
    std::vector<Control> out;
    auto add = [&](Component* c) {
        auto* rt = c->GetComponent<RectTransform>();
        if (rt) out.push_back({c->gameObject().name(), rt->screenRect()});
    };
    for (Button* b : GameObject::FindObjectsOfType<Button>()) add(b);
    for (EventTrigger* t : GameObject::FindObjectsOfType<EventTrigger>()) add(t);
    return out;
}

class HudLayout : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(HudLayout, ControlsOnScreenApartAndClearOfTheCrosshair) {
    const ScreenSize size = GetParam();
    Settings::OpenInMemory();
    Engine engine;
    RendererOptions ro;
    ro.width = size.width;
    ro.height = size.height;
    ro.vsync = false;
    if (InstallRenderer(engine, RenderMode::Offscreen, ro) != RenderMode::Offscreen)
        GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
    InstallGameSystems(engine, AudioOutput::Silent);
    std::string error;
    ASSERT_TRUE(SceneManager::LoadScene("City", &error)) << error;
    for (int i = 0; i < 30; ++i) engine.Frame(1.0f / 60);
    ASSERT_EQ(UiScreen::width(), size.width);
    ASSERT_EQ(UiScreen::height(), size.height);

    const Rect screen{0, 0, float(size.width), float(size.height)};
    GameObject* cross = GameObject::Find("BattleHud/Crosshair");
    ASSERT_TRUE(cross);
    Rect aim = cross->GetComponent<RectTransform>()->screenRect();
    // At its firing size (1.5 times) the crosshair must still be clear.
    const float grow = (1.5f - 1) / 2;
    aim = {aim.x - aim.width * grow, aim.y - aim.height * grow, aim.width * 1.5f, aim.height * 1.5f};

    std::vector<Control> controls = Controls();
    ASSERT_GE(controls.size(), 5u) << "fire, reload, zoom, gun and health box at least";
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        SCOPED_TRACE(c.name + " " + Describe(c.rect));
        EXPECT_GE(c.rect.xMin(), screen.xMin());
        EXPECT_GE(c.rect.yMin(), screen.yMin());
        EXPECT_LE(c.rect.xMax(), screen.xMax());
        EXPECT_LE(c.rect.yMax(), screen.yMax());
        EXPECT_FALSE(Overlap(c.rect, aim)) << "covers the crosshair " << Describe(aim);
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(Overlap(c.rect, controls[j].rect)) << "covers " << controls[j].name;
    }

    if (const char* dir = std::getenv("BULWARK_HUD_SHOTS")) {
        std::string path = std::string(dir) + "/hud_" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png";
        EXPECT_TRUE(Rendering::SaveScreenshot(path, &error)) << error;
    }
    Settings::Close();
}

INSTANTIATE_TEST_SUITE_P(Screens, HudLayout,
                         ::testing::Values(ScreenSize{1280, 720}, ScreenSize{1560, 720}, ScreenSize{960, 720},
                                           ScreenSize{800, 480}, ScreenSize{720, 1280}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace bw::app
