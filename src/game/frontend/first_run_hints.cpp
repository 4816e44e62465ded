/*
 * Steps an index through the hint list on game time; current_ at -1 doubles as the off switch that
 * makes Update return at once.
 */
#include "game/frontend/first_run_hints.h"

#include "platform/loop.h"
#include "platform/settings.h"
#include "platform/ui.h"

namespace bw {

Text* FirstRunHints::Widget() {
    if (!text) text = GetComponentInChildren<Text>();
    return text.get();
}

void FirstRunHints::Start() {
    if (Settings::GetInt(key) == 1 || hints.empty()) {
        gameObject().SetActive(false);
        return;
    }
    Show(0);
}

void FirstRunHints::Show(int index) {
    current_ = index;
    shownFor_ = 0;
    if (Text* t = Widget()) t->SetText(hints[size_t(index)]);
}

void FirstRunHints::Update() {
    if (current_ < 0) return;
    shownFor_ += Time::deltaTime();
    if (shownFor_ < secondsEach) return;
    if (current_ + 1 < int(hints.size())) {
        Show(current_ + 1);
        return;
    }
    // The key is stored only after the last hint has had its full time, so a battle left earlier
    // starts again from the first hint.
    current_ = -1;
    Settings::SetInt(key, 1);
    gameObject().SetActive(false);
}

REGISTER_COMPONENT(FirstRunHints, Fields(text, hints, secondsEach, key));

}  // namespace bw
