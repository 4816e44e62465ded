// The render system: joins the frame for visibility and drawing, owns the window and the GL
// back end, and serves statistics and screenshots.
#include "engine/render/gl_renderer.h"
#include "engine/render/registry.h"
#include "engine/render/window_impl.h"
#include "platform/loop.h"
#include "platform/system.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <chrono>
#include <ctime>
#include <memory>

namespace bw {

namespace {

// Connects the renderer to the engine loop and owns the window and GL back end for as long as the
// system lives. InstallRenderer tries to open a window and initialise GL, falls back to headless
// if either fails, and hands the result to a RenderSystem. Each frame that system pumps input,
// runs the visibility pass, then draws and swaps. The free functions reach the installed system
// through g_system, and the finished statistics through g_stats.
class RenderSystem;
RenderSystem* g_system = nullptr;

// Counts CPU time of the calling thread only, so time spent blocked shows up in submitMs but not
// in submitCpuMs.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
// Kept outside the system, so Stats() has a valid object to return before installation and after
// destruction.
RenderStats g_stats;

// A mode other than Headless means a window is open and gl_ is set; InstallRenderer establishes
// this before constructing the system.
class RenderSystem final : public EngineSystem {
public:
    explicit RenderSystem(RenderMode mode, std::unique_ptr<render::GlRenderer> gl)
        : mode_(mode), gl_(std::move(gl)) {
        g_system = this;
    }
    ~RenderSystem() override {
        gl_.reset();  // GL objects go while the context lives
        if (mode_ != RenderMode::Headless) render::CloseWindow();
        if (g_system == this) g_system = nullptr;
    }
    const char* name() const override { return "render"; }

    void OnInput() override {
        if (mode_ != RenderMode::Headless) render::PumpIfNeeded();
    }

    // The count is held until OnRender puts it in the statistics, so this pass has to come first
    // in the frame.
    void OnVisibility() override {
        visibleRenderers_ = render::RunVisibility(mode_ != RenderMode::Headless);
    }

    // Statistics are built in a local and published whole at the end. Headless frames still
    // publish the visible count, with the drawing figures at their defaults. The swap comes after
    // both timers are read, so waiting for the display is not counted.
    void OnRender() override {
        RenderStats stats;
        stats.visibleRenderers = visibleRenderers_;
        if (gl_) {
            auto start = std::chrono::steady_clock::now();
            double cpuStart = ThreadCpuMs();
            gl_->RenderFrame(render::CurrentUiList(), stats);
            stats.submitCpuMs = ThreadCpuMs() - cpuStart;
            stats.submitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            render::SwapWindow();
        }
        g_stats = stats;
    }

    RenderMode mode() const { return mode_; }
    render::GlRenderer* gl() { return gl_.get(); }

private:
    RenderMode mode_;
    std::unique_ptr<render::GlRenderer> gl_;
    int visibleRenderers_ = 0;
};

}  // namespace

// Returns the mode really in use, which can differ from the one requested. A second call changes
// nothing and reports the running mode.
RenderMode InstallRenderer(Engine& engine, RenderMode mode, const RendererOptions& options) {
    if (g_system) {
        Log::Warning("The renderer is already installed");
        return g_system->mode();
    }
    std::unique_ptr<render::GlRenderer> gl;
    if (mode != RenderMode::Headless) {
        std::string error;
        if (render::OpenWindow(mode, options, &error)) {
            gl = std::make_unique<render::GlRenderer>();
            if (!gl->Init(&error)) {
                // The back end must go before the window closes, because its GL objects need the
                // context.
                gl.reset();
                render::CloseWindow();
            }
        }
        if (!gl) {
            Log::Warning("No GLES 3 context (" + error + "); rendering headless");
            // Both kinds of failure end here; switching to Headless keeps the system from pumping
            // or closing a window that is not open.
            mode = RenderMode::Headless;
        }
    }
    engine.AddSystem<RenderSystem>(mode, std::move(gl));
    return mode;
}

RenderMode CurrentRenderMode() { return g_system ? g_system->mode() : RenderMode::Headless; }

namespace Rendering {

const RenderStats& Stats() { return g_stats; }

// Needs a GL back end and at least one drawn frame. On failure it returns false and writes the
// reason to error, if given.
bool SaveScreenshot(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!g_system || !g_system->gl()) return fail("nothing is drawn (no window or GL context)");
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    if (!g_system->gl()->ReadPixels(w, h, rgba)) return fail("no frame has been drawn yet");
    // Opaque output: the frame buffer's alpha is whatever blending left there.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    // The rows are tightly packed RGBA, hence a stride of w * 4 bytes.
    if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) return fail("cannot write " + path);
    return true;
}

// Only bumps a counter, so several calls in one frame cost no more than one rebuild.
void InvalidateStaticBatches() { render::Reg().staticGeneration++; }

}  // namespace Rendering

}  // namespace bw
