// UI layout and draw-list build for a battle-sized screen of 80 elements.
#include "engine/ui/ui_draw.h"
#include "engine/ui/ui_system.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/ui.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bw {
namespace {

// Builds a synthetic battle screen and times it along two paths: the UI pass called directly, and
// a whole engine frame. Both benchmarks install input and UI and set the screen size before they
// create the screen, then change a few texts in each iteration so that the pass has fresh content
// to handle. The elements are nested rectangles made by one helper, each placed relative to its
// parent.
GameObject* Rect(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 pos, Vector2 size) {
    GameObject* o = GameObject::Create(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    // With both anchors on one point nothing stretches with the parent, so sizeDelta is the
    // element's full size.
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return o;
}

// Canvas, backdrop, crosshair, 5 markers and 8 panels x (panel, icon, bar, badge, 3 texts, button
// with label) = 80 elements: 32 texts, 8 buttons, radial and horizontal fills, sliced sprites.
struct Hud {
    // The first text of each panel, in panel order, so eight entries; the timing loops index the
    // first three.
    std::vector<Text*> counters;
    Hud() {
        GameObject* canvas = GameObject::Create("Hud");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        Rect(canvas, "Backdrop", {0.5f, 0.5f}, {0, 0}, {1920, 1080})->AddComponent<Image>()->color = {0, 0, 0, 0.2f};
        Rect(canvas, "Crosshair", {0.5f, 0.5f}, {0, 0}, {64, 64})->AddComponent<Image>()->sprite = "crosshair";
        for (int m = 0; m < 5; ++m) {
            GameObject* marker = Rect(canvas, "Marker" + std::to_string(m), {0, 1}, {300.0f * float(m), -14}, {40, 40});
            marker->AddComponent<Image>()->sprite = "arrow";
            marker->transform().SetLocalEulerAngles({0, 0, 90});
        }
        for (int p = 0; p < 8; ++p) {
            // The cast comes before the division, so the columns land at 0, 1/3, 2/3 and 1. Panel
            // 5, for example, gets x = 1/3 and y = 0, the second column of the lower row.
            Vector2 anchor{float(p % 4) / 3, p < 4 ? 1.0f : 0.0f};
            GameObject* panel = Rect(canvas, "Panel" + std::to_string(p), anchor, {0, 0}, {420, 220});
            auto* bg = panel->AddComponent<Image>();
            bg->sprite = "rounded";
            bg->color = {0.2f, 0.2f, 0.25f, 0.8f};
            auto* icon = Rect(panel, "Icon", {0, 0.5f}, {60, 0}, {90, 90})->AddComponent<Image>();
            icon->sprite = "ring";
            icon->fillMethod = Image::FillMethod::Radial360;
            icon->fillAmount = 0.6f;
            auto* bar = Rect(panel, "Bar", {0.5f, 0}, {40, 30}, {260, 24})->AddComponent<Image>();
            bar->fillMethod = Image::FillMethod::Horizontal;
            bar->fillAmount = 0.4f;
            Rect(panel, "Badge", {1, 0}, {-30, 30}, {40, 40})->AddComponent<Image>()->sprite = "circle";
            for (int t = 0; t < 3; ++t) {
                // The texts sit at y = -40, -80 and -120; at 36 high, that leaves a gap of 4
                // between them.
                auto* text = Rect(panel, "Text" + std::to_string(t), {0.5f, 1}, {40, -40.0f - 40 * float(t)}, {300, 36})
                                 ->AddComponent<Text>();
                text->text = t == 0 ? "Level 12" : t == 1 ? "Kills 4/9" : "Ammo 30/120";
                text->fontSize = 28;
                text->color = Color::white();
                if (t == 0) counters.push_back(text);
            }
            GameObject* button = Rect(panel, "Button", {1, 1}, {-50, -50}, {80, 60});
            button->AddComponent<Image>()->sprite = "rounded";
            button->AddComponent<Button>();
            // The label is a child of the button, centred and of equal size, so it covers the
            // button exactly.
            auto* label = Rect(button, "Label", {0.5f, 0.5f}, {0, 0}, {80, 60})->AddComponent<Text>();
            label->text = "Go";
            label->fontSize = 30;
            label->alignment = TextAnchor::MiddleCenter;
        }
    }
};

void BM_UiLayoutAndDraw(benchmark::State& state) {
    Engine engine;
    InstallInput(engine);
    InstallUi(engine);
    UiScreen::SetSize(1920, 1080);
    Hud hud;
    // One untimed frame keeps the first-time work out of the loop.
    engine.Frame(1.0f / 60.0f);
    int frame = 0;
    for (auto _ : state) {
        // Three counters change every frame, as a battle HUD's do.
        ++frame;
        // The number differs from the previous iteration's, so the text really changes. It wraps
        // from 96 to 0, which keeps it to two digits at most however long the run.
        for (int i = 0; i < 3; ++i) hud.counters[size_t(i)]->text = "Level " + std::to_string(frame % 97);
        ui::RunPass(true);
        benchmark::DoNotOptimize(CurrentUiDrawList().vertices.data());
    }
    // Both sizes describe the draw list left by the last pass, not a sum over iterations.
    state.counters["vertices"] = double(CurrentUiDrawList().vertices.size());
    state.counters["batches"] = double(CurrentUiDrawList().batches.size());
}
BENCHMARK(BM_UiLayoutAndDraw)->Unit(benchmark::kMillisecond);

// The whole per-frame cost of the UI: the input-phase layout and routing plus the draw pass.
void BM_UiFrame(benchmark::State& state) {
    Engine engine;
    InstallInput(engine);
    InstallUi(engine);
    UiScreen::SetSize(1920, 1080);
    Hud hud;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        // The texts change before the frame runs, so the same frame has to lay out and draw them.
        for (int i = 0; i < 3; ++i) hud.counters[size_t(i)]->text = "Level " + std::to_string(frame % 97);
        engine.Frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_UiFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bw
