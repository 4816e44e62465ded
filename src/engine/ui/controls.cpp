// Controls: pressed and disabled tints, buttons, toggles and sliders.
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

namespace bw {

// ---- Selectable ----

bool Selectable::IsInteractable() const {
    // The control's own flag comes first, then every enabled CanvasGroup on this object and its
    // ancestors; one group that is not interactable blocks the control.
    if (!interactable) return false;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        bool stop = false;
        // All groups on one object are read before the walk may stop, so ignoreParentGroups on one
        // of them cannot hide a blocking group beside it. A disabled group neither blocks nor ends
        // the walk.
        for (CanvasGroup* g : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!g->interactable) return false;
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

void Selectable::UpdateTint() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();  // a graphic added after the control
    Graphic* g = targetGraphic.get();
    if (!g) return;
    // Disabled is tested before pressed, so a control that gets blocked while held shows
    // disabledColor.
    const Color& c = !IsInteractable() ? disabledColor : isPressed() ? pressedColor : normalColor;
    g->SetStateTint(c * colorMultiplier);
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

// Drops the press count so that a control switched off while held does not come back looking
// pressed.
void Selectable::OnDisable() {
    pressedBy_ = 0;
    UpdateTint();
}

// Presses are counted, not flagged: with two pointers down the count is 2, and the first release
// leaves 1. The tint changes at the next UpdateTint, not here.
void Selectable::OnPointerDown(const PointerEventData&) {
    if (!IsInteractable()) return;
    ++pressedBy_;
    pointerInside_ = true;
}

// A press refused by OnPointerDown was not counted but its release may still arrive, hence the
// floor at 0.
void Selectable::OnPointerUp(const PointerEventData&) { pressedBy_ = std::max(0, pressedBy_ - 1); }

// ---- Button ----

void Button::Click() {
    if (!IsInteractable() || !isActiveAndEnabled()) return;
    // The order is bindings, listeners, then the shared hook. A listener added during this click
    // first runs on the next one.
    InvokeBindings(onClick);
    auto listeners = listeners_;  // a listener may change the list
    for (auto& l : listeners) l();
    if (auto hook = onAnyClick) hook(*this);  // a copy: the hook may replace itself
}

void Button::OnPointerClick(const PointerEventData&) { Click(); }

// ---- Toggle ----

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    UpdateTint();
}

// Setting the same value notifies nobody. The new state is stored before the callbacks run, so
// code that reads isOn from a listener sees it.
void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    SetIsOnWithoutNotify(on);
    InvokeBindings(onValueChanged, MessageArg(on));
    auto listeners = listeners_;
    for (auto& l : listeners) l(on);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (IsInteractable() && isActiveAndEnabled()) SetIsOn(!isOn);
}

// The mark is hidden through alpha 0, not by disabling it, so each change of isOn needs this call
// to show.
void Toggle::UpdateTint() {
    Selectable::UpdateTint();
    if (Graphic* g = graphic.get()) g->SetStateTint({1, 1, 1, isOn ? 1.0f : 0.0f});
}

// ---- Slider ----

float Slider::Clean(float v) const {
    // std::clamp needs its bounds in order, and minValue may be the larger one.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

float Slider::normalizedValue() const {
    // An empty range gives 0 instead of a division by zero. A reversed range works since both
    // differences are negative: min 10, max 0, value 4 gives -6 / -10 = 0.6.
    if (std::fabs(maxValue - minValue) < 1e-12f) return 0;
    return Mathf::Clamp01((Clean(value) - minValue) / (maxValue - minValue));
}

void Slider::SetValueWithoutNotify(float v) {
    value = Clean(v);
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    float clean = Clean(v);
    // The comparison uses the cleaned value, so with wholeNumbers a move from 3 to 3.2 counts as
    // no change. The visuals are refreshed either way.
    bool changed = clean != value;
    SetValueWithoutNotify(clean);
    if (!changed) return;
    InvokeBindings(onValueChanged, MessageArg(value));
    auto listeners = listeners_;
    for (auto& l : listeners) l(value);
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * Mathf::Clamp01(t)); }

namespace {
void SetAnchors(RectTransform* rt, Vector2 lo, Vector2 hi) {
    if (!rt) return;
    if (!(rt->anchorMin == lo)) rt->anchorMin = lo;
    if (!(rt->anchorMax == hi)) rt->anchorMax = hi;
}
RectTransform* RectOf(const ObjectRef& o) { return o ? o->GetComponent<RectTransform>() : nullptr; }
}  // namespace

void Slider::UpdateVisuals() {
    // Only anchors move. The fill spans the share t from its starting edge, and the handle's two
    // anchors coincide along the axis, so its length there comes from sizeDelta. Right to left
    // with t = 0.3, the fill covers 0.7 to 1 and the handle sits at 0.7.
    float t = normalizedValue();
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    if (horizontal) {
        if (reverse) SetAnchors(RectOf(fillRect), {1 - t, 0}, {1, 1});
        else SetAnchors(RectOf(fillRect), {0, 0}, {t, 1});
        float h = reverse ? 1 - t : t;
        SetAnchors(RectOf(handleRect), {h, 0}, {h, 1});
    } else {
        if (reverse) SetAnchors(RectOf(fillRect), {0, 1 - t}, {1, 1});
        else SetAnchors(RectOf(fillRect), {0, 0}, {1, t});
        float h = reverse ? 1 - t : t;
        SetAnchors(RectOf(handleRect), {0, h}, {1, h});
    }
}

void Slider::SetFromPointer(const PointerEventData& e) {
    // The value follows the pointer across the area the fill (or handle) moves in.
    RectTransform* area = nullptr;
    for (const ObjectRef* o : {&handleRect, &fillRect})
        if (*o && (*o)->transform().parent()) {
            area = (*o)->transform().parent()->gameObject().GetComponent<RectTransform>();
            if (area) break;
        }
    if (!area) area = GetComponent<RectTransform>();
    if (!area) return;
    Rect r = area->rect();
    Vector2 p = area->ScreenToLocalPoint(e.position);
    bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
    float span = horizontal ? r.width : r.height;
    if (std::fabs(span) < 1e-6f) return;
    // With xMin -100, width 200 and a local x of -50, t is 0.25, or 0.75 when reversed. A pointer
    // beyond the ends is clamped in SetNormalizedValue.
    float t = horizontal ? (p.x - r.xMin()) / span : (p.y - r.yMin()) / span;
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1 - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e);
}
void Slider::OnBeginDrag(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e);
}
// Interactability is tested on every event, so a slider blocked in mid-drag stops following.
void Slider::OnDrag(const PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e);
}

}  // namespace bw
