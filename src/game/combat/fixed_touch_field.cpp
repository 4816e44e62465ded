/*
 * Converts a held pointer into a per-frame drag. The pointer events and SetClick choose the
 * pointer and its starting position, and Update measures movement from there, moving the reference
 * point on each frame.
 */
#include "game/combat/fixed_touch_field.h"

#include "platform/input.h"

namespace bw {

namespace {
/// The position of the finger with this id among the current touches.
bool FindTouch(int fingerId, Vector2& position) {
    for (int i = 0; i < Input::touchCount(); i++) {
        Touch t = Input::GetTouch(i);
        if (t.fingerId == fingerId) {
            position = t.position;
            return true;
        }
    }
    return false;
}
}  // namespace

void FixedTouchField::OnPointerDown(const PointerEventData& e) {
    // Only ids from 0 up block a new press; the mouse's -1 equals the untracked value.
    if (PointerId >= 0) return;
    PointerId = e.pointerId;
    PointerOld = e.position;
    Pressed = true;
}

void FixedTouchField::OnPointerUp(const PointerEventData& e) {
    // Another finger lifting from the field leaves the tracked one dragging.
    if (PointerId >= 0 && e.pointerId != PointerId) return;
    PointerId = -1;
    Pressed = false;
}

void FixedTouchField::SetClick() {
    PointerEventData e = EventSystem::lastPointerEvent();
    Pressed = true;
    PointerId = e.pointerId;
    // Starting from the press position keeps the first drag from jumping.
    PointerOld = e.position;
}

void FixedTouchField::SetUp() { Pressed = false; }

void FixedTouchField::Update() {
    if (!Pressed) {
        TouchDist = Vector2::zero();
        return;
    }
    Vector2 p;
    if (!FindTouch(PointerId, p)) p = Input::mousePosition();
    TouchDist = p - PointerOld;
    // Moving from 100 to 112 gives 12 once; holding still then gives 0.
    PointerOld = p;
}

REGISTER_COMPONENT(FixedTouchField, Fields(TouchDist, PointerOld, PointerId, Pressed), Operations(SetClick, SetUp));

}  // namespace bw
