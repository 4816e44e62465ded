#pragma once
// Engine-internal: the window code hands every SDL event to the input system here, e.g.
// SetSdlEventHandler(FeedSdlEvent) from engine/render/window.h. Events are queued and take
// effect in the next input phase, like injected ones. Mouse positions are converted from
// window points to drawable pixels; a window resize updates UiScreen.
union SDL_Event;

namespace bw {

/// Translates one SDL event (keys, mouse, touches, game pads, focus) into input events.
void FeedSdlEvent(const SDL_Event& event);
/// Closes the game pads opened for SDL (the input system does it when it ends).
void CloseSdlGamePads();

}  // namespace bw
