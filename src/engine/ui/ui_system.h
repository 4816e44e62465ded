#pragma once
// Engine-internal: the UI system (layout, drawing, pointer routing) and what its parts share.
#include "platform/loop.h"
#include "platform/ui.h"

#include <vector>

namespace bw {

namespace ui {

/// A graphic that takes pointers, as laid out by the last pass.
struct HitTarget {
    ObjectRef object;
    Rect rect;          // element space
    Rect clip;          // screen pixels; meaningful when clipped
    bool clipped = false;
};

/// Lays out every canvas; with `draw` it also rebuilds CurrentUiDrawList(). Refreshes the
/// hit list (bottom to top).
void RunPass(bool draw);
const std::vector<HitTarget>& Hits();
/// The topmost hit under a point, from the last pass.
GameObject* TopmostHit(Vector2 screenPoint);
/// Whether `hit` takes a pointer at `screenPoint` (active, inside its clip and its rectangle,
/// and not scaled to nothing).
bool HitAt(const HitTarget& hit, Vector2 screenPoint);

/// Routes this frame's touches and mouse to the UI (after a pass).
void RoutePointers();
/// Forgets pointers, selection and the last event.
void ResetEvents();

}  // namespace ui

class UiSystem : public EngineSystem {
public:
    UiSystem();
    ~UiSystem() override;
    const char* name() const override { return "ui"; }
    void OnInput() override;
    void OnVisibility() override;

    /// False when nothing draws CurrentUiDrawList() (a headless run): the drawing pass before
    /// the render step is skipped. Layout and hit areas still run with input, and on request.
    bool drawListWanted = true;
};

}  // namespace bw
