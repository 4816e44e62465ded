#pragma once
// The render system's side of the window (window.h holds the hooks other modules use).
#include "platform/render.h"

#include <string>

namespace bw {
struct UiDrawList;
}

namespace bw::render {

/// Opens the window and makes its GLES 3 context current; false with a reason.
bool OpenWindow(RenderMode mode, const RendererOptions& options, std::string* error);
void CloseWindow();
void SwapWindow();
/// Pumps events unless the app already did this frame.
void PumpIfNeeded();
/// The UI list of this frame from the provider (nullptr: none).
const UiDrawList* CurrentUiList();

}  // namespace bw::render
