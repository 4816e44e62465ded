#pragma once
// Engine-internal hooks of the window: SDL events for the input module, the UI draw list for
// the renderer, and the quit request for the app loop. SDL stays out of platform headers.
#include <functional>

union SDL_Event;
struct SDL_Window;

namespace bw {

struct UiDrawList;

/// Every SDL event the window pumps is handed to this handler after the window's own handling
/// (resize, focus, F11, quit). One handler; setting another replaces it, an empty one clears it.
void SetSdlEventHandler(std::function<void(const SDL_Event&)> handler);

/// Where the renderer takes the UI's triangles each frame (drawn after the 3-D cameras).
/// Returning nullptr (or no provider) draws no UI.
void SetUiDrawListProvider(std::function<const UiDrawList*()> provider);

/// Pumps pending window events now. The render system pumps at the start of each frame's input
/// phase unless this was called since the last frame; the app loop calls it before each frame
/// so that the input module sees the events in the same frame whatever the system order.
void PumpWindowEvents();

/// True once the window was asked to close (SDL_QUIT).
bool WindowQuitRequested();

/// The open window (nullptr when headless or offscreen without one).
SDL_Window* CurrentSdlWindow();

/// Window points to drawable pixels (mouse positions from SDL are in points).
float WindowPixelScale();

/// Screenshot runs ignore focus changes so that a window that never gets focus still runs.
/// Back to pausing when the window closes.
void SetPauseOnFocusLoss(bool on);

}  // namespace bw
