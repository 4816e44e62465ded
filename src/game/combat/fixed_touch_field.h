#pragma once
// A touch area that measures how far the finger held on it moved since the previous frame.
// One pointer is tracked at a time: the first to go down while none is tracked. The tracked
// finger is looked up among the current touches by its finger id; when it is not among them
// (the mouse, pointer id -1) the mouse position is read instead. Positions are screen pixels.
#include "platform/ui.h"

namespace bw {

class FixedTouchField : public Behaviour, public IPointerDownHandler, public IPointerUpHandler {
public:
    Vector2 TouchDist{0, 0};   ///< drag since the previous frame; (0, 0) while not pressed
    Vector2 PointerOld{0, 0};  ///< the pointer's position in the previous frame
    int PointerId = -1;        ///< the tracked pointer; negative: none
    bool Pressed = false;      ///< a pointer is held on the field

    /// Starts tracking the pointer when none is tracked.
    void OnPointerDown(const PointerEventData& e) override;
    /// Stops tracking when the tracked pointer lifts.
    void OnPointerUp(const PointerEventData& e) override;
    /// Pressed, tracking the pointer of the event system's last pointer event.
    void SetClick();
    /// No longer pressed.
    void SetUp();

    void Update() override;
};

}  // namespace bw
