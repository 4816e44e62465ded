#pragma once
// The windowed front end of the bulwark executable: the frame loop with a window, and the
// screenshot mode (--screenshot PATH --frames N).
#include "app/options.h"
#include "platform/render.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bw {
class Engine;
}

namespace bw::app {

struct WindowOptions {
    std::string screenshotPath;  ///< non-empty: render `frames` frames (default 5), write a PNG, exit
    bool offscreen = false;      ///< SDL's offscreen driver (no display needed)
    RendererOptions window;      ///< size, vsync, full screen
};

/// Takes the window's own arguments out of `args` (--screenshot PATH, --offscreen,
/// --fullscreen, --no-vsync, --size WxH) and leaves the rest for ParseOptions.
std::optional<std::string> ParseWindowOptions(std::vector<std::string>& args, WindowOptions& out);
/// Usage lines of those arguments.
std::string WindowUsageText();

/// Runs the game in a window (or offscreen) until it closes, `options.frames` frames pass, or
/// the screenshot is written. `installSystems` adds the other engine systems (input, audio,
/// UI, ...) after the renderer. Returns the process exit code.
int RunWindowed(const Options& options, const WindowOptions& window,
                const std::function<void(Engine&)>& installSystems = {});

}  // namespace bw::app
