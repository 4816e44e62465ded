// The windowed frame loop and the screenshot mode.
#include "app/window_app.h"
#include "engine/input/sdl_input.h"
#include "engine/render/window.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace bw::app {

std::optional<std::string> ParseWindowOptions(std::vector<std::string>& args, WindowOptions& out) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--screenshot") {
            auto v = value();
            if (!v || v->empty()) return "--screenshot needs a file path";
            out.screenshotPath = *v;
        } else if (a == "--offscreen") {
            out.offscreen = true;
        } else if (a == "--fullscreen") {
            out.window.fullScreen = true;
        } else if (a == "--no-vsync") {
            out.window.vsync = false;
        } else if (a == "--size") {
            auto v = value();
            int w = 0, h = 0;
            char tail = 0;
            if (!v || std::sscanf(v->c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w < 64 || h < 64 || w > 16384 || h > 16384)
                return "--size needs WIDTHxHEIGHT (64..16384), e.g. 1280x720";
            out.window.width = w;
            out.window.height = h;
        } else {
            rest.push_back(a);
        }
    }
    args.swap(rest);
    return std::nullopt;
}

std::string WindowUsageText() {
    return "  --screenshot PATH   render --frames N frames (default 5), write them as a PNG and exit\n"
           "  --offscreen         render without a display (SDL offscreen driver)\n"
           "  --fullscreen        start in full screen (F11 toggles)\n"
           "  --no-vsync          do not wait for the display's refresh\n"
           "  --size WxH          window size in points (default 1280x720)\n"
           "\n"
           "In a battle the mouse looks (hold Alt to free the pointer for the on-screen buttons);\n"
           "left button fire, right button zoom, R reload, wheel or Q/E change gun, B bazooka,\n"
           "H health box, Esc pause. Game pad: right stick look, RT fire, LT zoom, X reload,\n"
           "Y or RB change gun, LB bazooka, B health box, Start pause.\n";
}

namespace {

bool LoadFirstScene(const Options& o) {
    std::string error;
    if (!SceneManager::LoadScene(o.scene, &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return false;
    }
    return true;
}

int TakeScreenshot(Engine& engine, const Options& o, const WindowOptions& w) {
    // A window that never gets focus (Xvfb) must still run its frames.
    SetPauseOnFocusLoss(false);
    int frames = o.frames > 0 ? o.frames : 5;
    for (int i = 0; i < frames; ++i) {
        PumpWindowEvents();
        engine.Frame(1.0f / 60.0f);
    }
    std::string error;
    if (!Rendering::SaveScreenshot(w.screenshotPath, &error)) {
        std::fprintf(stderr, "bulwark: screenshot failed: %s\n", error.c_str());
        return 1;
    }
    Log::Info("Wrote " + w.screenshotPath + " after " + std::to_string(frames) + " frames");
    return 0;
}

// While the game stands still (paused, or the window without focus) a frame only shows what
// the last one showed; minimised, nothing is shown at all.
constexpr auto kStillRedraw = std::chrono::milliseconds(500);  // redraw at least this often
constexpr auto kStillPoll = std::chrono::milliseconds(15);     // the wait for input while still
constexpr auto kHiddenPoll = std::chrono::milliseconds(100);   // the wait while minimised

bool WindowHidden() {
    SDL_Window* w = CurrentSdlWindow();
    return w && (SDL_GetWindowFlags(w) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

bool WindowEventsPending() {
    if (!CurrentSdlWindow()) return false;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

bool StandingStill(const Engine& engine) { return engine.applicationPaused() || Time::timeScale() <= 0; }

}  // namespace

int RunWindowed(const Options& o, const WindowOptions& w, const std::function<void(Engine&)>& installSystems) {
    Engine engine;
    RenderMode wanted = w.offscreen ? RenderMode::Offscreen : RenderMode::Window;
    RendererOptions ro = w.window;
    if (!w.screenshotPath.empty()) ro.vsync = false;
    RenderMode mode = InstallRenderer(engine, wanted, ro);
    if (!w.screenshotPath.empty() && mode == RenderMode::Headless) {
        std::fprintf(stderr, "bulwark: cannot take a screenshot without a GLES 3 context\n");
        return 1;
    }
    if (installSystems) installSystems(engine);
    if (!LoadFirstScene(o)) return 1;
    if (!w.screenshotPath.empty()) return TakeScreenshot(engine, o, w);

    StartSdlGamePads();
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    auto deadline = last;
    for (int frame = 0; o.frames < 0 || frame < o.frames;) {
        bool news = WindowEventsPending();
        PumpWindowEvents();
        if (WindowQuitRequested()) break;
        if (WindowHidden()) {
            // Nothing to draw and no game time runs: look for news a few times a second.
            std::this_thread::sleep_for(kHiddenPoll);
            last = deadline = Clock::now();
            continue;
        }
        auto now = Clock::now();
        if (StandingStill(engine) && !news && now - last < kStillRedraw) {
            // The picture does not change: draw again on input or window news, or now and then.
            std::this_thread::sleep_for(kStillPoll);
            deadline = Clock::now();
            continue;
        }
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        engine.Frame(dt);
        ++frame;
        // The frame cap (on top of vsync): sleep to the next frame's start.
        int fps = Time::targetFrameRate();
        if (fps > 0) {
            deadline += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
            auto after = Clock::now();
            if (deadline > after) std::this_thread::sleep_until(deadline);
            else deadline = after;  // running late: do not try to catch up
        } else {
            deadline = Clock::now();
        }
    }
    return 0;
}

}  // namespace bw::app
