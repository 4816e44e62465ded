// The bulwark executable: parses the command line, opens the settings store, loads the first
// scene and runs the frame loop (headless when asked or when there is no display).
#include "app/balance_curve.h"
#include "app/battle_runner.h"
#include "app/bench.h"
#include "app/menu_script.h"
#include "app/options.h"
#include "app/systems.h"
#include "app/window_app.h"
#include "platform/ads.h"
#include "platform/render.h"
#include "platform/loop.h"
#include "platform/math.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

using namespace bw;

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

/// Steps a scene without a window (a scene that is not a battle, or a battle left to itself).
int RunHeadless(const app::Options& o) {
    Engine engine;
    app::InstallHeadless(engine);
    std::string error;
    if (!SceneManager::LoadScene(o.scene, &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return 1;
    }
    int frames = o.frames >= 0 ? o.frames : 600;
    const float dt = 1.0f / 60.0f;
    engine.Run(frames, dt);
    Log::Info("Ran " + std::to_string(frames) + " frames of scene " + SceneManager::ActiveSceneName());
    return 0;
}

/// The scene a run without a scene opens in a window: the start menu.
constexpr const char* kFrontDoorScene = "Menu";
/// The battle a run without a scene or a display plays.
constexpr const char* kFrontDoorBattle = "City";
/// Waves of the autopilot battle that a run without a scene or a display plays.
constexpr int kFrontDoorWaves = 5;

// Ends the run's use of the profile: says so when progress could not be saved, then folds the
// journal into the main file and closes it.
void CloseProfile() {
    if (Settings::hasUnsavedChanges())
        std::fprintf(stderr, "bulwark: progress could not be saved (see the settings store errors above)\n");
    Settings::Close();
}

int stopSignals[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
    unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = write(stopSignals[1], &number, 1);
}

// SIGTERM and SIGINT close the profile before the process ends. A signal handler may not touch
// the store, so it only wakes a thread that does.
void CloseProfileOnStopSignals() {
    if (pipe2(stopSignals, O_CLOEXEC) != 0) return;
    std::thread([] {
        unsigned char number = 0;
        ssize_t got;
        do {
            got = read(stopSignals[0], &number, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) {
            // The pipe is gone: give the signals their default action back rather than swallow them.
            Log::Warning("Stop signals can no longer close the profile; they end the game at once");
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            return;
        }
        Log::Info(std::string("Stopping on ") + (number == SIGINT ? "SIGINT" : "SIGTERM"));
        CloseProfile();
        _exit(128 + number);
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::Options o;
    app::WindowOptions w;
    auto usage = [] { return app::UsageText() + app::WindowUsageText(); };
    auto err = app::ParseWindowOptions(args, w);
    if (!err) err = app::ParseOptions(args, o);
    if (err) {
        std::fprintf(stderr, "bulwark: %s\n%s", err->c_str(), usage().c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("bulwark %s\n", BULWARK_VERSION);
        return 0;
    }
    LogLevel level;
    if (Log::ParseLevel(o.logLevel, level)) Log::SetLevel(level);
    SeedGlobalRandom(o.seed);
    CloseProfileOnStopSignals();
    // A veteran's loadout is not the player's to keep: without --profile it lives in memory.
    if (o.veteran && o.profile.empty()) Settings::OpenInMemory();
    else if (!Settings::Open(o.profile.empty() ? Settings::DefaultPath() : o.profile))
        Log::Warning("The settings store could not be opened; progress is kept in memory only");
    if (!o.ads.empty()) {
        std::string adsError;
        if (!ConfigureAds(o.ads, &adsError)) {
            std::fprintf(stderr, "bulwark: --ads: %s\n", adsError.c_str());
            return 2;
        }
    }
    if (o.bench) {
        app::BenchBattle battle = app::BenchBattle::Infantry;
        app::ParseBenchBattle(o.benchBattle, battle);
        return app::RunBench(o.report, o.seed, 3600, battle);
    }
    if (!o.script.empty()) {
        // A fresh profile unless one was named.
        if (o.profile.empty()) {
            Settings::Close();
            Settings::OpenInMemory();
        }
        return app::RunScript({o.script, o.seed, o.report, o.maxSeconds < 900 ? o.maxSeconds : 300});
    }
    if (!o.curve.empty()) {
        app::CurveOptions c;
        c.levels = app::ParseLevels(o.curve, app::kMaxLevel);
        if (c.levels.empty()) {
            std::fprintf(stderr, "bulwark: --curve needs levels: 1-10, 10 or 1,5,9 (1 to %d, at most 200)\n", app::kMaxLevel);
            return 2;
        }
        if (!o.scene.empty()) {
            if (auto sceneError = app::ResolveSceneName(o.scene)) {
                std::fprintf(stderr, "bulwark: %s\n", sceneError->c_str());
                return 2;
            }
            c.scenes = {o.scene};
        }
        c.seeds = o.seeds;
        c.newcomer = o.newcomer;
        c.maxSeconds = o.maxSeconds < 900 ? o.maxSeconds : 300;
        c.reportPath = o.report;
        return app::RunCurve(c);
    }
    if (!o.scene.empty()) {
        if (auto sceneError = app::ResolveSceneName(o.scene)) {
            std::fprintf(stderr, "bulwark: %s\n", sceneError->c_str());
            return 2;
        }
    }
    if (!o.headless && !w.offscreen && !HasDisplay()) {
        Log::Info("No display found: running headless");
        o.headless = true;
    }
    // A run that names no scene opens the start menu in a window; without a display the
    // autopilot plays the city battle and a short summary says how it went.
    const bool frontDoor = o.scene.empty();
    const bool autopilotDoor = frontDoor && o.headless && w.screenshotPath.empty();
    if (frontDoor) o.scene = autopilotDoor || o.battle ? kFrontDoorBattle : kFrontDoorScene;
    if (o.battle || autopilotDoor) {
        app::BattleOptions b;
        b.scene = o.scene;
        b.level = o.level;
        b.waves = o.battle ? o.waves : kFrontDoorWaves;
        b.seed = o.seed;
        b.autopilot = o.battle ? o.autopilot : true;
        b.invulnerable = o.invulnerable;
        b.newcomer = o.newcomer;
        b.veteran = o.veteran;
        b.summary = !o.battle;
        b.ads = !o.ads.empty();
        b.reportPath = o.report;
        b.maxSeconds = o.maxSeconds;
        if (b.summary) std::printf("No display: the autopilot plays %d waves of the %s battle.\n", b.waves, b.scene.c_str());
        return app::RunBattle(b);
    }
    if (o.headless && w.screenshotPath.empty()) return RunHeadless(o);
    return app::RunWindowed(o, w, [](Engine& e) { app::InstallGameSystems(e, app::AudioOutput::Device); });
}

}  // namespace

int main(int argc, char** argv) {
    int code = 1;
    try {
        code = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bulwark: fatal error: %s\n", e.what());
    }
    CloseProfile();
    return code;
}
