// The bulwark executable: parses the command line, opens the settings store, loads the first
// scene and runs the frame loop (headless when asked or when there is no display).
#include "app/options.h"
#include "platform/loop.h"
#include "platform/math.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace bw;

namespace {

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int RunHeadless(const app::Options& o) {
    Engine engine;
    std::string error;
    std::string scene = o.scene;
    if (scene.empty()) {
        const auto& scenes = SceneManager::Scenes();
        if (scenes.empty()) {
            std::fprintf(stderr, "bulwark: no scenes registered in %s/scenes/index.json\n", DataDirectory().c_str());
            return 1;
        }
        scene = scenes.front().name;
    }
    if (!SceneManager::LoadScene(scene, &error)) {
        std::fprintf(stderr, "bulwark: %s\n", error.c_str());
        return 1;
    }
    int frames = o.frames >= 0 ? o.frames : 600;
    const float dt = 1.0f / 60.0f;
    engine.Run(frames, dt);
    Log::Info("Ran " + std::to_string(frames) + " frames of scene " + SceneManager::ActiveSceneName());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::Options o;
    if (auto err = app::ParseOptions(args, o)) {
        std::fprintf(stderr, "bulwark: %s\n%s", err->c_str(), app::UsageText().c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(app::UsageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("bulwark %s\n", BULWARK_VERSION);
        return 0;
    }
    LogLevel level;
    if (Log::ParseLevel(o.logLevel, level)) Log::SetLevel(level);
    SeedGlobalRandom(o.seed);
    if (!Settings::Open(o.profile.empty() ? Settings::DefaultPath() : o.profile))
        Log::Warning("The settings store could not be opened; progress is kept in memory only");
    if (!o.headless && !HasDisplay()) {
        Log::Info("No display found: running headless");
        o.headless = true;
    }
    // The window front end joins when the presentation layer lands; until then every run is headless.
    return RunHeadless(o);
}
