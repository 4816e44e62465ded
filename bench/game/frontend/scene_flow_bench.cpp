// The way into the battle as a player takes it, drawn: from the tap on the level grid's Play
// to the first frame of the City battle on screen (the loading bar, the scene read and built,
// the navigation mesh from its warm cache), frames timed by the wall clock as the window loop
// does. A display (Xvfb) gives a window, else SDL's offscreen driver; without a GLES context
// nothing is drawn and the figure leaves out rendering. The start menu's own first frame is
// timed the same way (its scene read, built and drawn once).
#include "app/systems.h"
#include "game/frontend/start_scene.h"
#include "game/progression/enemy_spawn.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct Game {
    Game() {
        bw::ConfigureAds("off");
        bw::Settings::OpenInMemory();
        const char* display = std::getenv("DISPLAY");
        bw::InstallRenderer(engine, display && *display ? bw::RenderMode::Window : bw::RenderMode::Offscreen);
        bw::app::InstallGameSystems(engine, bw::app::AudioOutput::Silent);
    }
    ~Game() { bw::Settings::Close(); }
    /// Frames on the wall clock until `done`.
    template <class F>
    bool Until(F done, double seconds = 30) {
        auto start = Clock::now(), last = start;
        while (!done()) {
            auto now = Clock::now();
            if (std::chrono::duration<double>(now - start).count() > seconds) return false;
            engine.Frame(std::chrono::duration<float>(now - last).count());
            last = now;
        }
        return true;
    }
    bool Tap(const char* path) {
        if (!bw::InputInjector::ClickUi(path)) return false;
        return Until([] { return bw::InputInjector::pendingFrames() == 0; });
    }
    /// The menu with City's level grid open.
    bool MenuOnCityGrid() {
        if (!bw::SceneManager::LoadScene("Menu")) return false;
        engine.Frame(1.0f / 60);
        if (!Tap("MenuCanvas/Play")) return false;
        auto until = Clock::now() + std::chrono::milliseconds(500);
        Until([&] { return Clock::now() >= until; });
        return Tap("MenuCanvas/PlayPopup/Map_City");
    }
    /// Taps the grid's Play and runs to the battle's first drawn frame: seconds taken.
    double IntoBattle() {
        auto start = Clock::now();
        if (!bw::InputInjector::ClickUi("MenuCanvas/Levels_City/Play")) return -1;
        if (!Until([] { return bw::SceneManager::ActiveSceneName() == "City" && bw::EnemySpawn::m_Instance; })) return -1;
        engine.Frame(1.0f / 60);  // the battle's first frame on screen
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    bw::Engine engine;
};

std::unique_ptr<Game> theGame;

// Each run has a game of its own, warmed as a session would be (the navigation cache on disk,
// the templates read once), and ends it before the process ends.
void StartGame(const benchmark::State&) {
    theGame = std::make_unique<Game>();
    if (!theGame->MenuOnCityGrid() || theGame->IntoBattle() < 0) std::abort();
}
void EndGame(const benchmark::State&) { theGame.reset(); }

void BM_MenuToFirstBattleFrame(benchmark::State& state) {
    Game& game = *theGame;
    for (auto _ : state) {
        if (!game.MenuOnCityGrid()) {
            state.SkipWithError("the menu did not open on City's grid");
            break;
        }
        double seconds = game.IntoBattle();
        if (seconds < 0) {
            state.SkipWithError("Play did not reach the battle");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_MenuToFirstBattleFrame)->Setup(StartGame)->Teardown(EndGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

void BM_MenuFirstFrame(benchmark::State& state) {
    Game& game = *theGame;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!bw::SceneManager::LoadScene("Menu")) {
            state.SkipWithError("no menu");
            break;
        }
        game.engine.Frame(1.0f / 60);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_MenuFirstFrame)->Setup(StartGame)->Teardown(EndGame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);

}  // namespace
