#pragma once
// Engine-internal: the window code hands every SDL event to the input system here, e.g.
// SetSdlEventHandler(FeedSdlEvent) from engine/render/window.h. Events are queued and take
// effect in the next input phase, like injected ones. Mouse positions are converted from
// window points to drawable pixels; a window resize updates UiScreen.
union SDL_Event;

namespace bw {

/// Translates one SDL event (keys, mouse, touches, game pads, focus) into input events.
void FeedSdlEvent(const SDL_Event& event);
/// Starts SDL's game-controller layer: pads plugged in now and later are opened as SDL reports
/// them (SDL_CONTROLLERDEVICEADDED). False (and a warning) when SDL cannot start it.
bool StartSdlGamePads();
/// Closes the game pads opened for SDL and stops the layer if StartSdlGamePads started it (the
/// input system does it when it ends).
void CloseSdlGamePads();
/// Relative mouse mode for a captured pointer (no-op without SDL video).
void CaptureSdlPointer(bool on);

}  // namespace bw
