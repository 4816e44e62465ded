#pragma once
// UI toolkit: canvases, screen rectangles, texts, images, buttons, sliders, toggles, pointer
// events and the current selection.
//
// Layout. A UI is an ordinary object tree under an object with a Canvas. Every element
// carries a RectTransform (an element without one stretches over its parent). A root canvas
// in overlay mode covers the screen: it is scaled by scaleFactor() = (screen height / 1080)
// with the default reference resolution 1920x1080 and match 1 (height), and its rectangle is
// the screen divided by that factor, so layouts are authored in 1080-high reference units.
// A child's rectangle comes from its parent's rectangle, its anchors (fractions of the
// parent), its pivot (fraction of itself), anchoredPosition (pivot from the anchor point)
// and sizeDelta (size beyond the anchors' span), all in reference units; the object's own
// local scale and rotation apply about the pivot. The layout writes each element's
// transform: an overlay element's world position is its pivot in screen pixels (origin
// bottom-left), so code may read or set transform().position() in pixels; an element moved
// through its transform keeps that place (its anchoredPosition follows on the next layout).
// The layout runs in the input phase (before pointer routing) and again before drawing.
//
// Drawing: canvases by sortingOrder (ties: the order they were enabled), inside a canvas
// depth first in child order, so later siblings draw on top. Colours multiply with the tint
// of a control's state and the alpha of enclosing CanvasGroups. The screen size comes from
// UiScreen (input.h). Headless runs lay out, route pointers and build the draw list the same
// way; only the renderer's drawing of it is skipped.
//
// Drag and click: a drag taken by another object than the pressed one (a list under its
// item) sends up to the pressed object at once and cancels its click.
//
// Pointers: each touch (pointer id = fingerId) and the left mouse button when it does not
// simulate a touch (pointer id -1) route independently to the topmost element whose graphic
// is a raycast target under the pointer. The down event goes to the nearest object, from the
// element up through its ancestors, with an IPointerDownHandler (or else an
// IPointerClickHandler); up goes to that same object wherever the pointer is then; click
// follows up when the pointer is released over the object that took the down. A drag starts
// once the pointer moves beyond EventSystem::pixelDragThreshold() (10 px) from where it went
// down. A canceled touch sends up but no click. A pointer down selects the pressed control
// (Button, Toggle, Slider) or clears the selection when it lands elsewhere; a control that is
// not interactable takes no selection, no click and no value change.
//
// Bindings: onClick and friends hold UiBinding records that call a named operation of a
// component on a target object with one argument (see UiBinding).
#include "platform/input.h"
#include "platform/scene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bw {

class Engine;
class Graphic;
class Canvas;

namespace detail {
class UiMeshBuilder;
struct TextMeshCache;
}  // namespace detail

// ---------------------------------------------------------------------------------------
// Bindings from controls to named operations
// ---------------------------------------------------------------------------------------

/// One call from a control to `operation` of the component named `component` on `target`.
/// Data: {"target": "Canvas/Controls", "component": "UseInput", "operation":
/// "OnClick_Button_Home", "stringArgument": "City"}. The argument is the one named by
/// argumentKind ("none", "int", "float", "string", "bool", "object", "component", "value");
/// when argumentKind is empty it is the one argument field that was set (object, component,
/// non-empty string, non-zero float, non-zero int, true), else none. An operation called
/// with no argument gets its parameter's default (0, false, ""), and a slider's or toggle's
/// onValueChanged passes its new value when no argument is set ("value" asks for it
/// explicitly). component "GameObject" with operation "SetActive" switches the target on or
/// off by boolArgument. An empty component calls every component of the target that has the
/// operation.
struct UiBinding {
    BW_RECORD(UiBinding)
    ObjectRef target;
    std::string component;
    std::string operation;
    std::string argumentKind;
    int intArgument = 0;
    float floatArgument = 0;
    std::string stringArgument;
    bool boolArgument = false;
    ObjectRef objectArgument;
    ComponentRef componentArgument;

    /// The argument this binding passes, given the event's own value (none for clicks).
    MessageArg Argument(const MessageArg& eventValue = {}) const;
    /// Makes the call; false (and a warning naming the binding) when it cannot be made.
    bool Invoke(const MessageArg& eventValue = {}) const;
};

/// Calls every binding in order (each failure is logged and the rest still run).
void InvokeBindings(const std::vector<UiBinding>& bindings, const MessageArg& eventValue = {});

// ---------------------------------------------------------------------------------------
// Pointer events
// ---------------------------------------------------------------------------------------

struct PointerEventData {
    int pointerId = -1;          ///< fingerId of a touch, -1 for the left mouse button
    Vector2 position;            ///< pixels, bottom-left origin
    Vector2 delta;               ///< movement since the previous frame
    Vector2 pressPosition;       ///< where the pointer went down
    ObjectRef pointerCurrentRaycast;  ///< topmost raycast target under the pointer now
    ObjectRef pointerPress;      ///< object that took the down event
    ObjectRef pointerDrag;       ///< object that takes drag events
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
};

/// Handler interfaces a component implements to take pointer events on its object (or on
/// descendants without handlers of their own).
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& e) = 0;
};

/// The UI's pointer and selection state (one per process; lives with the UI system).
class EventSystem {
public:
    /// The control pressed last (Button, Toggle or Slider), or nullptr.
    static GameObject* currentSelectedGameObject();
    /// Selects a control (nullptr clears).
    static void SetSelectedGameObject(GameObject* object);
    /// True when the pointer is over an element that is a raycast target (-1: the mouse).
    static bool IsPointerOverGameObject(int pointerId = -1);
    /// The last pointer event routed (a default one before any).
    static PointerEventData lastPointerEvent();
    static int pixelDragThreshold();             ///< pixels, default 10
    static void SetPixelDragThreshold(int pixels);
};

// ---------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------

/// The rectangle of a UI element inside its parent's rectangle (reference units).
class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};

    /// The rectangle in the element's own space, relative to its pivot.
    Rect rect() const;
    /// Corners in world space (overlay: screen pixels): bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vector3 corners[4]) const;
    /// Axis-aligned bounds of the world corners (overlay: screen pixels).
    Rect screenRect() const;
    /// The screen point of the rectangle's centre.
    Vector2 screenCenter() const;
    /// True when the screen point lies inside the (possibly rotated) rectangle.
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    /// A screen point in the element's space relative to its pivot.
    Vector2 ScreenToLocalPoint(Vector2 screenPoint) const;
    /// Lower-left corner relative to the lower-left anchor; setting it keeps the upper-right.
    Vector2 offsetMin() const { return anchoredPosition - Vector2::Scale(sizeDelta, pivot); }
    Vector2 offsetMax() const { return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::one() - pivot); }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    /// Sets the size along axis 0 (x) or 1 (y) to `size`, keeping the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);
    /// The canvas this element is drawn by (nullptr when none encloses it).
    Canvas* canvas() const;

private:
    friend struct UiLayoutAccess;
    Vector2 writtenAnchored_{};
    Vector3 writtenLocal_{};
    bool written_ = false;
};

/// A root of UI drawing. Overlay canvases cover the screen; world canvases are laid out in
/// their own transform (their rectangle is their RectTransform's sizeDelta) and are neither
/// drawn into the screen overlay nor hit by pointers.
class Canvas : public Component {
public:
    enum class RenderMode { Overlay = 0, World = 1 };
    RenderMode renderMode = RenderMode::Overlay;
    int sortingOrder = 0;                    ///< higher draws on top
    bool scaleWithScreenSize = true;         ///< false: constant pixel size with scaleFactor 1
    Vector2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 1;            ///< 0 width, 1 height (log-interpolated between)
    /// true: scale by the smaller of width / reference width and height / reference height
    /// (matchWidthOrHeight is then unused), so the whole reference rectangle stays on screen
    /// at every aspect ratio and the canvas grows along the longer side.
    bool expand = false;

    /// Reference units to pixels for the current screen.
    float scaleFactor() const;
    /// True for a canvas with no canvas above it.
    bool isRootCanvas() const;

    void OnEnable() override;
    void OnDisable() override;
};

/// Fades and blocks a subtree: alpha multiplies every graphic below; not interactable
/// disables the controls below; not blocking makes the subtree invisible to pointers.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

/// Clips the graphics and pointer hits of its subtree to its own (axis-aligned) rectangle.
class RectMask2D : public Component {};

// ---------------------------------------------------------------------------------------
// Graphics
// ---------------------------------------------------------------------------------------

/// Something drawn in a UI rectangle.
class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
    /// Colour multiplied in by the owning control's state (white when none).
    const Color& stateTint() const { return tint_; }
    void SetStateTint(const Color& c) { tint_ = c; }

    /// Emits the element's triangles in its own space (rectangle `r` relative to the pivot).
    virtual void Populate(detail::UiMeshBuilder& out, const Rect& r) = 0;

private:
    Color tint_{1, 1, 1, 1};
};

/// A coloured rectangle, a procedural sprite or a registered texture, optionally filled.
/// Procedural sprites: "" or "none" (plain), "rounded" (corners of 16 units), "circle",
/// "ring", "crosshair", "crosshair_outline" (the crosshair widened, to draw under it),
/// "hitmarker" (four diagonal strokes), "plus" (a medical cross), "arc" (the top 70 degrees of
/// a ring), "arrow" (pointing up), "scope" (a lens view: dark outside the circle, a reticle
/// inside), "blank" (draws nothing). Other names are textures registered by the
/// renderer; an unknown name logs one warning and draws plain.
class Image : public Graphic {
public:
    enum class FillMethod { None = 0, Horizontal = 1, Vertical = 2, Radial360 = 3 };
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;     ///< 0..1, clamped when drawn
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    void Populate(detail::UiMeshBuilder& out, const Rect& r) override;
};

enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8
};

/// A text in DejaVu Sans; "\n" breaks lines and long lines wrap at spaces when `wrap`.
class Text : public Graphic {
public:
    enum class FontStyle { Normal = 0, Bold = 1 };
    Text() { color = Color{0.19607843f, 0.19607843f, 0.19607843f, 1}; }
    std::string text;
    int fontSize = 14;        ///< reference units (scaled with the canvas)
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool wrap = true;         ///< false: lines run past the rectangle

    void SetText(const std::string& value) { text = value; }
    /// Width and height the text needs unwrapped (reference units).
    float preferredWidth() const;
    float preferredHeight() const;

    void Populate(detail::UiMeshBuilder& out, const Rect& r) override;

private:
    std::shared_ptr<detail::TextMeshCache> cache_;
};

// ---------------------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------------------

/// A control that can be pressed and tinted; base of Button, Toggle and Slider.
class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;              ///< tinted by state; defaults to the object's own graphic
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78431374f, 0.78431374f, 0.78431374f, 1};
    Color disabledColor{0.78431374f, 0.78431374f, 0.78431374f, 0.5f};
    float colorMultiplier = 1;

    /// interactable, and no enclosing CanvasGroup forbids it.
    bool IsInteractable() const;
    /// True while a pointer that went down on it is held over it.
    bool isPressed() const { return pressedBy_ != 0 && pointerInside_; }
    /// Refreshes the target graphic's tint (the UI does it every frame).
    virtual void UpdateTint();

    void Awake() override;
    void OnDisable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

private:
    friend struct UiRouterAccess;
    int pressedBy_ = 0;          // pointers holding it down
    bool pointerInside_ = true;  // the last moving pointer that pressed it is over it
};

class Button : public Selectable, public IPointerClickHandler {
public:
    std::vector<UiBinding> onClick;

    /// Runs onClick and the listeners when interactable (what a tap does).
    void Click();
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    /// Feedback for every button at once (a click sound): called after each click a button
    /// takes, once its bindings and listeners ran. One at a time; empty for none.
    static inline std::function<void(Button&)> onAnyClick;

    void OnPointerClick(const PointerEventData& e) override;

private:
    std::vector<std::function<void()>> listeners_;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    bool isOn = true;
    Ref<Graphic> graphic;                     ///< shown while on
    std::vector<UiBinding> onValueChanged;    ///< passes the new state when no argument is set

    /// Sets the state; runs onValueChanged and the listeners when it changed.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void AddListener(std::function<void(bool)> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }

    void OnPointerClick(const PointerEventData& e) override;
    void UpdateTint() override;  ///< also shows or hides `graphic`

private:
    std::vector<std::function<void(bool)>> listeners_;
};

/// A value between minValue and maxValue shown by stretching fillRect (and placing
/// handleRect) inside their parents. Pressing or dragging on it sets the value when
/// interactable. Assigning the field `value` directly moves the bar without notifying.
class Slider : public Selectable, public IBeginDragHandler, public IDragHandler {
public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    float minValue = 0;
    float maxValue = 1;
    float value = 0;
    bool wholeNumbers = false;
    Direction direction = Direction::LeftToRight;
    ObjectRef fillRect;
    ObjectRef handleRect;
    std::vector<UiBinding> onValueChanged;    ///< passes the new value when no argument is set

    /// Clamps (and rounds with wholeNumbers), moves the bar, notifies when it changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);
    void AddListener(std::function<void(float)> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    /// Places fillRect and handleRect for the current value (the UI does it every layout).
    void UpdateVisuals();

    void OnPointerDown(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

private:
    void SetFromPointer(const PointerEventData& e);
    float Clean(float v) const;
    std::vector<std::function<void(float)>> listeners_;
};

/// Bindings for raw pointer events on its object (the fire button's press and release).
/// It fires whatever the object's controls' state.
class EventTrigger : public Component,
                     public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler,
                     public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    std::vector<UiBinding> onPointerDown;
    std::vector<UiBinding> onPointerUp;
    std::vector<UiBinding> onPointerClick;
    std::vector<UiBinding> onBeginDrag;
    std::vector<UiBinding> onDrag;
    std::vector<UiBinding> onEndDrag;

    void OnPointerDown(const PointerEventData&) override { InvokeBindings(onPointerDown); }
    void OnPointerUp(const PointerEventData&) override { InvokeBindings(onPointerUp); }
    void OnPointerClick(const PointerEventData&) override { InvokeBindings(onPointerClick); }
    void OnBeginDrag(const PointerEventData&) override { InvokeBindings(onBeginDrag); }
    void OnDrag(const PointerEventData&) override { InvokeBindings(onDrag); }
    void OnEndDrag(const PointerEventData&) override { InvokeBindings(onEndDrag); }
};

// ---------------------------------------------------------------------------------------
// Queries and set-up
// ---------------------------------------------------------------------------------------

namespace Ui {
/// Lays out every canvas now (the UI also does it each frame).
void LayoutNow();
/// The topmost raycast target under a screen point on an overlay canvas, or nullptr.
GameObject* RaycastTopmost(Vector2 screenPoint);
/// Every raycast target under the point, topmost first.
std::vector<GameObject*> RaycastAll(Vector2 screenPoint);
/// An active UI element by path from its root object ("Canvas/Panel/Button"), or nullptr.
GameObject* FindElement(std::string_view path);
/// True when a sprite of that name exists (procedural or registered).
bool SpriteExists(std::string_view name);
/// Registers (or replaces) a texture sprite: width x height RGBA pixels, row 0 at the bottom.
void RegisterSprite(std::string_view name, int width, int height, std::vector<uint8_t> rgba);
}  // namespace Ui

/// Adds the UI system to the engine; add it after InstallInput.
void InstallUi(Engine& engine);

}  // namespace bw
