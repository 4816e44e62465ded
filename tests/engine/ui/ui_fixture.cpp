/*
 * Builds small UIs in code for the tests and logs the pointer events they receive. SetUp installs
 * input and UI on the engine, then empties the log, which is static and outlives each test. A
 * canvas has to be made first, since an element is created under its parent's transform, and a
 * button is an element with one more component.
 */
#include "ui_fixture.h"

namespace bw::test {

void UiFixture::SetUp() {
    InstallInput(engine);
    InstallUi(engine);
    UiScreen::SetSize(1280, 720);
    PointerProbe::Events().clear();
}

GameObject* UiFixture::MakeCanvas(const std::string& name, int sortingOrder) {
    GameObject* o = GameObject::Create(name);
    o->AddComponent<RectTransform>();
    o->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return o;
}

GameObject* UiFixture::Element(GameObject* parent, const std::string& name, const Box& box, bool image) {
    GameObject* o = GameObject::Create(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = box.anchorMin;
    rt->anchorMax = box.anchorMax;
    rt->pivot = box.pivot;
    rt->anchoredPosition = box.position;
    rt->sizeDelta = box.size;
    if (image) o->AddComponent<Image>();
    return o;
}

Button* UiFixture::MakeButton(GameObject* parent, const std::string& name, const Box& box) {
    return Element(parent, name, box)->AddComponent<Button>();
}

std::vector<std::string>& PointerProbe::Events() {
    // Built on first use and shared by every probe.
    static std::vector<std::string> e;
    return e;
}

void PointerProbe::Log(const char* what, const PointerEventData& e) {
    Events().push_back(gameObject().name() + ":" + what + ":" + std::to_string(e.pointerId));
}

REGISTER_COMPONENT(PointerProbe);

}  // namespace bw::test
