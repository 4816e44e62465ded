/*
 * Ends short-lived text objects in three ways: on a call from outside, by a timer started at each
 * enabling, or by a coroutine that moves and fades the object and then destroys it. The first two
 * only deactivate, so their objects can be shown again.
 */
#include "game/progression/text_effects.h"

#include "platform/ui.h"

namespace bw {

void EffectText::SetActive() { gameObject().SetActive(false); }

void TextSetActive::OnEnable() { Invoke("DisableObject", 3.0f); }
void TextSetActive::DisableObject() { gameObject().SetActive(false); }

namespace {
void SetWhite(Transform& t, int child, float alpha) {
    Transform* c = t.GetChild(child);
    if (!c) return;
    if (auto* g = c->gameObject().GetComponent<Graphic>()) g->color = Color{1, 1, 1, alpha};
}
}  // namespace

void AddEvent::Start() { StartCoroutine(Float()); }

Routine AddEvent::Float() {
    SetWhite(transform(), 0, 1);
    SetWhite(transform(), 1, 1);
    float t = 0;
    // The alpha uses `t` from before this frame's step: with frames of 0.25 s it runs 1, 0.75,
    // 0.5, 0.25. The loop never sets 0 itself, hence the two calls after it.
    while (t < 1) {
        co_await NextFrame{};
        if (auto* rect = GetComponent<RectTransform>()) {
            Vector2 p = rect->anchoredPosition;
            rect->anchoredPosition = {p.x, p.y + speed * Time::deltaTime()};
        }
        SetWhite(transform(), 0, 1 - t);
        SetWhite(transform(), 1, 1 - t);
        t += Time::deltaTime();
    }
    SetWhite(transform(), 0, 0);
    SetWhite(transform(), 1, 0);
    Destroy(&gameObject());
}

REGISTER_COMPONENT(EffectText, Operations(SetActive));
REGISTER_COMPONENT(TextSetActive, Operations(DisableObject));
REGISTER_COMPONENT(AddEvent, Fields(speed));

}  // namespace bw
