#pragma once
// Engine-internal: the rectangle arithmetic shared by the layout pass and the on-demand
// queries of RectTransform, and the list of enabled canvases.
#include "platform/ui.h"

#include <vector>

namespace bw::ui {

/// An element's rectangle size and pivot, in its own reference units.
struct Frame {
    Vector2 size;
    Vector2 pivot{0.5f, 0.5f};
    Rect rect() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }
};

/// A root canvas's frame; with `write` it also places the canvas's transform.
Frame RootFrame(Canvas& canvas, bool write);
/// A child's frame inside its parent's; with `write` it also places the child's transform.
/// An object without a RectTransform stretches over its parent.
Frame ChildFrame(GameObject& child, RectTransform* rt, const Frame& parent, bool write);
/// The frame of any element, computed from its root canvas down (writing positions on the way).
Frame ChainFrame(const GameObject& element, bool write);
/// The highest canvas above or on the object, or nullptr.
Canvas* RootCanvasOf(const GameObject& object);

/// Enabled canvases, in the order they were enabled.
std::vector<Ref<Canvas>>& Canvases();

}  // namespace bw::ui
