// The SDL window and its GLES 3 context, event pumping, full screen and focus handling.
#include "engine/render/window_impl.h"
#include "engine/render/window.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <SDL.h>

#include <algorithm>

namespace bw {

namespace render {
void SetFullScreenHook(std::function<void(bool)> hook);
void SetScreenState(int w, int h, float dpi, bool fullScreen);
}  // namespace render

namespace {

// One instance serves the whole process. CloseWindow clears the handles but leaves handler and
// uiProvider in place, so both may be set before a window opens and carry over to the next one.
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool videoInit = false;
    bool quit = false;
    bool pumpedThisFrame = false;
    bool pauseOnFocusLoss = true;
    std::function<void(const SDL_Event&)> handler;
    std::function<const UiDrawList*()> uiProvider;
};

WindowState& W() {
    static WindowState w;
    return w;
}

// Passes the window's current size and mode on to Screen. The scale is drawable pixels per window
// point: 2560 pixels across 1280 points gives 2. A zero width falls back to 1 rather than dividing
// by zero.
void UpdateScreen() {
    WindowState& w = W();
    if (!w.window) return;
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(w.window, &pw, &ph);
    SDL_GetWindowSize(w.window, &ww, &wh);
    float dpi = ww > 0 ? float(pw) / float(ww) : 1.0f;
    bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0;
    render::SetScreenState(pw, ph, dpi, full);
}

void ApplyFullScreen(bool on) {
    WindowState& w = W();
    if (!w.window) return;
    // The desktop variant keeps the display's own resolution instead of switching mode, and 0
    // returns to a normal window.
    SDL_SetWindowFullscreen(w.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    UpdateScreen();
}

// The flag gates resuming as well as pausing, so while it is off focus changes leave the engine's
// paused state as it was.
void SetPaused(bool paused) {
    if (W().pauseOnFocusLoss && Engine::exists()) Engine::current().SetApplicationPaused(paused);
}

void HandleOwn(const SDL_Event& e) {
    WindowState& w = W();
    switch (e.type) {
        case SDL_QUIT: w.quit = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: UpdateScreen(); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED: SetPaused(true); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED: SetPaused(false); break;
                default: break;
            }
            break;
        case SDL_KEYDOWN:
            // Holding the key sends repeats, which would otherwise flip the mode back and forth.
            if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) Screen::SetFullScreen(!Screen::fullScreen());
            break;
        default: break;
    }
}

}  // namespace

void SetSdlEventHandler(std::function<void(const SDL_Event&)> handler) { W().handler = std::move(handler); }
void SetUiDrawListProvider(std::function<const UiDrawList*()> provider) { W().uiProvider = std::move(provider); }
bool WindowQuitRequested() { return W().quit; }
SDL_Window* CurrentSdlWindow() { return W().window; }
void SetPauseOnFocusLoss(bool on) { W().pauseOnFocusLoss = on; }

float WindowPixelScale() { return W().window ? Screen::dpiScale() : 1.0f; }

void PumpWindowEvents() {
    WindowState& w = W();
    // Set even when there is no video to poll, so PumpIfNeeded still counts this frame as pumped.
    w.pumpedThisFrame = true;
    if (!w.videoInit) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Own handling goes first, so on a resize the handler already finds the new size in
        // Screen.
        HandleOwn(e);
        if (w.handler) w.handler(e);
    }
}

namespace render {

const UiDrawList* CurrentUiList() { return W().uiProvider ? W().uiProvider() : nullptr; }

// The flag is cleared on both paths, so an early pump by the app excuses just one call. With no
// early pump, PumpWindowEvents sets the flag here and the next line clears it again.
void PumpIfNeeded() {
    if (!W().pumpedThisFrame) PumpWindowEvents();
    W().pumpedThisFrame = false;
}

bool OpenWindow(RenderMode mode, const RendererOptions& o, std::string* error) {
    WindowState& w = W();
    // The message is built before CloseWindow, whose SDL calls could replace the error text.
    // CloseWindow then undoes whichever steps had succeeded.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + SDL_GetError();
        CloseWindow();
        return false;
    };
    // The same GLES library serves both paths, so X11 goes through EGL as well.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The driver is chosen during video start-up, so the hint must come before it. Override
    // priority wins over an SDL_VIDEODRIVER environment variable; the reset in the other case
    // drops an earlier override.
    if (mode == RenderMode::Offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("video start-up failed");
    w.videoInit = true;
    // Attributes take effect when the window and context are created, so they are all set before
    // SDL_CreateWindow.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    w.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
    if (!w.window) return fail("no window");
    // A window asked for smaller than the minimum (tests, --size) keeps its size.
    SDL_SetWindowMinimumSize(w.window, std::min(o.minWidth, o.width), std::min(o.minHeight, o.height));
    w.context = SDL_GL_CreateContext(w.window);
    if (!w.context) return fail("no GLES 3 context");
    SDL_GL_MakeCurrent(w.window, w.context);
    // The swap interval applies to the current context, hence after SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    // A quit request left from an earlier window must not end this one at once.
    w.quit = false;
    SetFullScreenHook(ApplyFullScreen);
    UpdateScreen();
    return true;
}

void SwapWindow() {
    if (W().window) SDL_GL_SwapWindow(W().window);
}

// Also cleans up after a failed OpenWindow and tolerates repeated calls, since each handle is
// checked and then nulled. The order matters: context, then its window, then the video subsystem
// both depend on.
void CloseWindow() {
    WindowState& w = W();
    SetFullScreenHook(nullptr);
    if (w.context) SDL_GL_DeleteContext(w.context);
    if (w.window) SDL_DestroyWindow(w.window);
    w.context = nullptr;
    w.window = nullptr;
    if (w.videoInit) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last subsystem out releases SDL's own globals (its D-Bus connection).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
    w.videoInit = false;
    w.pauseOnFocusLoss = true;  // the next window pauses again unless told otherwise
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace render
}  // namespace bw
