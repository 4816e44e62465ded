// The windowed loop's idling, measured: the City battle runs in a window (SDL's offscreen
// driver), then Escape pauses it, then (resumed) the window loses its focus, then it is
// minimised (hidden); the processor time the whole process uses (renderer threads included)
// is measured in each phase and printed. A paused or unfocused game redraws only now and
// then, losing the focus opens the pause panel, and a minimised window runs no frames and
// stays under 5 % of one core.
#include "app/systems.h"
#include "app/window_app.h"
#include "engine/render/window.h"
#include "game/progression/wave_panels.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/settings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace bw::app {
namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Cores used between two marks.
struct Meter {
    double cpu = CpuSeconds(), wall = WallSeconds();
    double Cores() const { return (CpuSeconds() - cpu) / (WallSeconds() - wall); }
};

void PushWindowEvent(uint8_t event) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

constexpr double kPhaseSeconds = 2.0;

struct Results {
    double playing = -1, paused = -1, unfocused = -1;
    std::atomic<double> minimised{-1};
    int pausedFrames = 0, unfocusedFrames = 0;
    std::atomic<int> framesWhileHidden{-1};
    bool pausedOnFocusLoss = false;
};

// Drives the phases from inside the frame loop; the minimised phase, which runs no frames, is
// timed and ended (SDL_QUIT) by a helper thread. Gives up after a minute whatever happens.
class Phases : public EngineSystem {
public:
    explicit Phases(Results& r) : out(r) {}
    ~Phases() override {
        if (helper.joinable()) helper.join();
    }
    const char* name() const override { return "idle phases"; }
    void OnEndOfFrame() override {
        frames++;
        if (WallSeconds() - start > 60) Quit();
        if (stage == 0 && frames == 120) {  // the battle has settled
            meter = Meter{};
            stage = 1;
        } else if (stage == 1 && WallSeconds() - meter.wall >= kPhaseSeconds) {
            out.playing = meter.Cores();
            InputInjector::KeyPress("escape");
            stage = 10;
        } else if (stage == 10 && PauseCanvas::m_pauseCanvas && PauseCanvas::m_pauseCanvas->isPaused()) {
            meter = Meter{};
            mark = frames;
            stage = 11;
        } else if (stage == 11 && WallSeconds() - meter.wall >= kPhaseSeconds) {
            out.paused = meter.Cores();
            out.pausedFrames = frames - mark;
            // Resumed, then the focus goes: the panel comes back by itself.
            PauseCanvas::m_pauseCanvas->Click_Resume();
            PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            stage = 2;
        } else if (stage == 2 && Engine::current().applicationPaused()) {
            meter = Meter{};
            mark = frames;
            stage = 3;
        } else if (stage == 3 && WallSeconds() - meter.wall >= kPhaseSeconds) {
            out.unfocused = meter.Cores();
            out.unfocusedFrames = frames - mark;
            out.pausedOnFocusLoss = PauseCanvas::m_pauseCanvas && PauseCanvas::m_pauseCanvas->isPaused();
            SDL_HideWindow(CurrentSdlWindow());
            mark = frames;
            stage = 4;
            helper = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the wait
                Meter m;
                std::this_thread::sleep_for(std::chrono::duration<double>(kPhaseSeconds));
                out.minimised = m.Cores();
                out.framesWhileHidden = frames - mark;
                Quit();
            });
        }
    }
    static void Quit() {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }

    Results& out;
    double start = WallSeconds();
    std::atomic<int> frames{0};
    int stage = 0, mark = 0;
    Meter meter;
    std::thread helper;
};

TEST(WindowIdle, UnfocusedPausesAndMinimisedSleeps) {
    {
        Engine probe;
        if (InstallRenderer(probe, RenderMode::Offscreen) != RenderMode::Offscreen)
            GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
    }
    Settings::OpenInMemory();
    Options o;
    o.scene = "City";
    WindowOptions w;
    w.offscreen = true;
    w.window.vsync = false;
    Results r;
    int code = RunWindowed(o, w, [&](Engine& e) {
        InstallGameSystems(e, AudioOutput::Silent);
        e.AddSystem<Phases>(r);
    });
    Settings::Close();
    EXPECT_EQ(code, 0);
    std::printf("cores used over %.0f s: playing %.3f, paused %.3f (%d frames), unfocused %.3f (%d frames), "
                "minimised %.4f (%d frames)\n",
                kPhaseSeconds, r.playing, r.paused, r.pausedFrames, r.unfocused, r.unfocusedFrames, r.minimised.load(),
                r.framesWhileHidden.load());
    EXPECT_LE(r.pausedFrames, 3 * int(kPhaseSeconds)) << "a paused game redraws only now and then";
    EXPECT_TRUE(r.pausedOnFocusLoss) << "losing the focus opens the pause panel";
    EXPECT_LE(r.unfocusedFrames, 3 * int(kPhaseSeconds)) << "an unfocused window redraws only now and then";
    EXPECT_EQ(r.framesWhileHidden.load(), 0) << "a minimised window runs no frames";
    EXPECT_GE(r.minimised.load(), 0);
    EXPECT_LE(r.minimised.load(), 0.05) << "at most 5 % of one core while minimised";
}

}  // namespace
}  // namespace bw::app
