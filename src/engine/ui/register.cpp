// Type entries of the UI components (fields settable from layouts, operations callable by name).
#include "platform/ui.h"

namespace bw {

// Registered as a record because a binding is a value held inside components such as Button, not a
// component of its own.
REGISTER_RECORD(UiBinding, Fields(target, component, operation, argumentKind, intArgument, floatArgument,
                                  stringArgument, boolArgument, objectArgument, componentArgument));

REGISTER_COMPONENT(RectTransform, Fields(anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta));
REGISTER_COMPONENT(Canvas, Fields(renderMode, sortingOrder, scaleWithScreenSize, referenceResolution, matchWidthOrHeight,
                                   expand));
REGISTER_COMPONENT(CanvasGroup, Fields(alpha, interactable, blocksRaycasts, ignoreParentGroups));
// No fields to set: the pass reads nothing from a mask but its enabled state.
REGISTER_COMPONENT(RectMask2D);

// The base entry carries what graphics share. Image and Text name Graphic as their base and list
// only what they add, so colour and raycastTarget appear once.
REGISTER_COMPONENT(Graphic, Fields(color, raycastTarget));
REGISTER_COMPONENT_DERIVED(Image, Graphic, Fields(sprite, fillMethod, fillAmount, fillOrigin, fillClockwise, preserveAspect));
REGISTER_COMPONENT_DERIVED(Text, Graphic, Fields(text, fontSize, fontStyle, alignment, lineSpacing, wrap),
                           Operations(SetText));

// Same pattern for controls: Button, Toggle and Slider build on this entry. Their operations
// (Click, SetIsOn, SetValue) are what a binding can name, so renaming one breaks the layouts that
// use it.
REGISTER_COMPONENT(Selectable, Fields(interactable, targetGraphic, normalColor, pressedColor, disabledColor, colorMultiplier));
REGISTER_COMPONENT_DERIVED(Button, Selectable, Fields(onClick), Operations(Click));
REGISTER_COMPONENT_DERIVED(Toggle, Selectable, Fields(isOn, graphic, onValueChanged), Operations(SetIsOn));
REGISTER_COMPONENT_DERIVED(Slider, Selectable,
                           Fields(minValue, maxValue, value, wholeNumbers, direction, fillRect, handleRect, onValueChanged),
                           Operations(SetValue));
REGISTER_COMPONENT(EventTrigger, Fields(onPointerDown, onPointerUp, onPointerClick, onBeginDrag, onDrag, onEndDrag));

}  // namespace bw
