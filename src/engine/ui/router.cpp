// Pointer routing: every touch (and the mouse when it is not a touch) independently sends
// down, up, click and drag events to the objects under it.
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <map>

namespace bw {

// The one place in the router that writes a selectable's pointerInside_; Move calls it while the
// pointer is held.
struct UiRouterAccess {
    static void SetInside(Selectable& s, bool inside) { s.pointerInside_ = inside; }
};

namespace ui {
namespace {

// One finger or the mouse, kept from its press to its release.
struct Pointer {
    PointerEventData data;
    bool seen = false;  // present in this frame's input
};

// Pointers are keyed by finger id, with -1 for the mouse, so each finger keeps its own press and
// drag. Selection and the last event are shared by all of them.
struct EventState {
    std::map<int, Pointer> pointers;
    ObjectRef selected;
    PointerEventData last;
    int dragThreshold = 10;
};

EventState& Events() {
    static EventState s;
    return s;
}

// Handlers are interfaces, hence the dynamic_cast. Disabled or dying components don't count, so
// the search in HandlerOf moves on to the parent.
template <class I> bool Has(const GameObject& o) {
    for (Component* c : o.components())
        if (!c->isDestroying() && c->isActiveAndEnabled() && dynamic_cast<I*>(c)) return true;
    return false;
}

/// The nearest object from `o` up through its ancestors with a handler of I.
template <class I> GameObject* HandlerOf(GameObject* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (Has<I>(t->gameObject())) return &t->gameObject();
    return nullptr;
}

/// Calls every enabled handler of I on the object (handlers may deactivate or destroy things).
template <class I, class F> void Execute(GameObject* o, F&& call) {
    if (!o) return;
    // References are gathered first and checked again just before each call, because an earlier
    // handler may have destroyed or disabled a later one, or changed the component list being
    // walked.
    std::vector<ComponentRef> targets;
    for (Component* c : o->components())
        if (dynamic_cast<I*>(c)) targets.push_back(ComponentRef(c));
    for (const ComponentRef& r : targets) {
        Component* c = r.get();
        if (c && !c->isDestroying() && c->isActiveAndEnabled()) call(*dynamic_cast<I*>(c));
    }
}

// Unlike HandlerOf this does not ask whether the component is enabled; the nearest one found ends
// the search.
template <class T> T* FindUp(GameObject* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        if (T* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
}

// True for the ancestor itself too, as IsChildOf is used that way; null on either side gives
// false.
bool IsWithin(GameObject* o, GameObject* ancestor) {
    return o && ancestor && o->transform().IsChildOf(ancestor->transform());
}

void Down(Pointer& p, Vector2 pos) {
    EventState& ev = Events();
    PointerEventData& e = p.data;
    GameObject* hit = TopmostHit(pos);
    e.position = e.pressPosition = pos;
    e.delta = {};
    e.pointerCurrentRaycast = hit;
    e.dragging = false;
    e.eligibleForClick = true;
    Selectable* s = FindUp<Selectable>(hit);
    // A press on empty space or on a control that can't be used clears the selection.
    ev.selected = s && s->IsInteractable() ? ObjectRef(&s->gameObject()) : ObjectRef();
    GameObject* press = HandlerOf<IPointerDownHandler>(hit);
    // An object that handles only clicks still has to be remembered as pressed, or Up would have
    // nothing to click. The call at the end then finds no down handler and does nothing.
    if (!press) press = HandlerOf<IPointerClickHandler>(hit);
    e.pointerPress = press;
    // Searched apart from the press target: with a button inside a scrolling list, the button is
    // pressed while the list may take the drag.
    e.pointerDrag = HandlerOf<IDragHandler>(hit);
    // Stored before the handlers run, so they can read this event through lastPointerEvent.
    ev.last = e;
    Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void Move(Pointer& p, Vector2 pos) {
    EventState& ev = Events();
    PointerEventData& e = p.data;
    // Needs the old position, so it must come before the line that overwrites it.
    e.delta = pos - e.position;
    e.position = pos;
    GameObject* hit = TopmostHit(pos);
    e.pointerCurrentRaycast = hit;
    // Tells the pressed control whether the pointer is still over it or one of its children, so
    // its look can follow a finger that slides off and back.
    if (GameObject* press = e.pointerPress.get())
        if (Selectable* s = press->GetComponent<Selectable>()) UiRouterAccess::SetInside(*s, IsWithin(hit, press));
    GameObject* drag = e.pointerDrag.get();
    // Squares are compared to avoid a root. With a threshold of 10, a move of (6, 8) gives 100
    // against 100 and starts the drag.
    if (drag && !e.dragging && (pos - e.pressPosition).sqrMagnitude() >= float(ev.dragThreshold * ev.dragThreshold)) {
        e.dragging = true;
        ev.last = e;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        // Another object takes the drag (a list under its item): the pressed one is let go.
        if (GameObject* press = e.pointerPress.get(); press && press != drag) {
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
            e.eligibleForClick = false;
            // With the press forgotten, the later Up has no target and sends this object neither a
            // second pointer-up nor a click.
            e.pointerPress = nullptr;
        }
    }
    // Tested after the start above, so the frame that begins a drag also sends its first OnDrag,
    // provided the pointer moved in that frame.
    if (drag && e.dragging && e.delta.sqrMagnitude() > 0) {
        ev.last = e;
        Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
    }
}

// Sends pointer-up first, then the click, then the end of the drag, and only then clears the
// targets, so handlers still see them in the event.
void Up(Pointer& p, bool allowClick) {
    EventState& ev = Events();
    PointerEventData& e = p.data;
    GameObject* press = e.pointerPress.get();
    ev.last = e;
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    GameObject* clickTarget = HandlerOf<IPointerClickHandler>(e.pointerCurrentRaycast.get());
    // A click needs the release to lead to the same handler as the press; sliding off a button
    // before letting go gives pointer-up alone.
    if (allowClick && e.eligibleForClick && press && press == clickTarget) {
        e.clickCount++;
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    if (e.dragging) Execute<IEndDragHandler>(e.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    e.dragging = false;
    e.eligibleForClick = false;
    e.pointerPress = nullptr;
    e.pointerDrag = nullptr;
}

enum class Phase { Down, Held, Up, Cancel };

void Route(int id, Vector2 pos, Phase phase) {
    EventState& ev = Events();
    auto [it, fresh] = ev.pointers.try_emplace(id);
    Pointer& p = it->second;
    p.seen = true;
    if (fresh) p.data.pointerId = id;
    if (phase == Phase::Down) {
        // A second down without an end in between: the old press is released without a click
        // before the new one replaces its data.
        if (!fresh && p.data.pointerPress) Up(p, false);
        Down(p, pos);
        return;
    }
    if (fresh) {  // a pointer that went down before the UI saw it: nothing to route
        ev.pointers.erase(it);
        return;
    }
    // Runs for a release as well, so that the position and the object under the pointer are
    // current when Up decides on the click.
    Move(p, pos);
    if (phase == Phase::Up || phase == Phase::Cancel) {
        Up(p, phase == Phase::Up);
        ev.pointers.erase(id);
    }
}

}  // namespace

void RoutePointers() {
    EventState& ev = Events();
    // Each pointer routed below sets its flag again; those still unset afterwards have vanished
    // from the input.
    for (auto& [id, p] : ev.pointers) p.seen = false;
    for (int i = 0; i < Input::touchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        Phase ph = t.phase == TouchPhase::Began ? Phase::Down
                   : t.phase == TouchPhase::Ended ? Phase::Up
                   : t.phase == TouchPhase::Canceled ? Phase::Cancel : Phase::Held;
        Route(t.fingerId, t.position, ph);
    }
    // When the mouse already stands in for a touch it arrives in the loop above, and routing it
    // here too would press everything twice.
    if (!Input::simulateTouchWithMouse()) {
        bool down = Input::GetMouseButtonDown(0), up = Input::GetMouseButtonUp(0), held = Input::GetMouseButton(0);
        if (down || up || held) Route(-1, Input::mousePosition(), down ? Phase::Down : up ? Phase::Up : Phase::Held);
    }
    // Pointers that vanished without an end (input reset, focus loss) are released without a click.
    for (auto it = ev.pointers.begin(); it != ev.pointers.end();) {
        if (!it->second.seen) {
            Up(it->second, false);
            it = ev.pointers.erase(it);
        } else {
            ++it;
        }
    }
}

// Replaces the whole state, so the drag threshold goes back to 10 as well.
void ResetEvents() { Events() = EventState{}; }

}  // namespace ui

// ---- EventSystem ----

GameObject* EventSystem::currentSelectedGameObject() { return ui::Events().selected.get(); }
void EventSystem::SetSelectedGameObject(GameObject* object) { ui::Events().selected = object; }
PointerEventData EventSystem::lastPointerEvent() { return ui::Events().last; }
int EventSystem::pixelDragThreshold() { return ui::Events().dragThreshold; }
// Negative values become 0, and with 0 the first Move after a press starts the drag even if the
// pointer stayed in place.
void EventSystem::SetPixelDragThreshold(int pixels) { ui::Events().dragThreshold = std::max(0, pixels); }

bool EventSystem::IsPointerOverGameObject(int pointerId) {
    // A negative id asks about the mouse. Both cases use the hit list of the last pass and do no
    // layout; an id that matches no current touch gives false.
    if (pointerId < 0) return Input::mousePresent() && ui::TopmostHit(Input::mousePosition()) != nullptr;
    for (int i = 0; i < Input::touchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        if (t.fingerId == pointerId) return ui::TopmostHit(t.position) != nullptr;
    }
    return false;
}

}  // namespace bw
