// Bindings in layout data: the right operation of the right component, with its argument.
#include "engine/core/template.h"
#include "platform/system.h"
#include "ui_fixture.h"

namespace bw::test {
namespace {

// The one record that both probes write to and the tests read from. It outlives each test, so
// SetUp and Click clear it; otherwise calls from earlier steps would show up in later comparisons.
std::vector<std::string>& Calls() {
    static std::vector<std::string> c;
    return c;
}

// Has one operation for each kind of argument, each of which records its name and the value it
// got. Comparing the record with a list of strings therefore checks the operation, the argument
// and the order in one go.
class MenuProbe : public Behaviour {
public:
    void Plain() { Calls().push_back("Plain"); }
    void TakeInt(int v) { Calls().push_back("TakeInt " + std::to_string(v)); }
    // std::to_string prints a float with six decimals, so 2.5 is recorded as "TakeFloat 2.500000".
    void TakeFloat(float v) { Calls().push_back("TakeFloat " + std::to_string(v)); }
    // The brackets make an empty argument visible as "[]".
    void TakeString(const std::string& v) { Calls().push_back("TakeString [" + v + "]"); }
    void TakeBool(bool v) { Calls().push_back(std::string("TakeBool ") + (v ? "true" : "false")); }
    // A null object is recorded as "none", so a reference that did not resolve shows up as a wrong
    // text and not as a crash.
    void TakeObject(GameObject* o) { Calls().push_back("TakeObject " + (o ? o->name() : "none")); }
    void TakeText(Text* t) { Calls().push_back("TakeText " + (t ? t->text : "none")); }
};
// The layout below refers to the class and its operations by these names, so renaming one means
// changing the JSON and the expected strings too. "Missing" is left out of the list because B5
// needs a name that does not exist.
REGISTER_COMPONENT(MenuProbe, Operations(Plain, TakeInt, TakeFloat, TakeString, TakeBool, TakeObject, TakeText));

// Sits on the same object as MenuProbe and has an operation of the same name, so a binding that
// names no component has two receivers. The "Other." prefix tells them apart in the record.
class OtherProbe : public Behaviour {
public:
    void Plain() { Calls().push_back("Other.Plain"); }
};
REGISTER_COMPONENT(OtherProbe, Operations(Plain));

// B0 to B4 hold valid bindings, B5 mixes broken ones with good ones, and Fire, Volume and Sound
// cover press, slider and toggle events. References are full paths from the root, such as
// "Menu/Buttons/Volume/Area/Fill", so moving or renaming an object means updating each path that
// mentions it, here and in the tests.
const char* kMenu = R"({"objects": [
  {"name": "Menu", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "MenuProbe"}, {"type": "OtherProbe"}],
   "children": [
     {"name": "Label", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1]},
                                      {"type": "Text", "text": "Upgrade\n400", "raycastTarget": false}]},
     {"name": "Pause", "active": false},
     {"name": "Fire", "components": [
        {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-40, 40], "sizeDelta": [200, 200]},
        {"type": "Image", "sprite": "circle"},
        {"type": "EventTrigger",
         "onPointerDown": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeString", "stringArgument": "down"}],
         "onPointerUp": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeString", "stringArgument": "up"}]}]},
     {"name": "Buttons", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
      "children": [
        {"name": "B0", "components": [{"type": "RectTransform", "anchoredPosition": [-600, 0]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "Menu", "component": "MenuProbe", "operation": "Plain"},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "TakeInt", "intArgument": 7}]}]},
        {"name": "B1", "components": [{"type": "RectTransform", "anchoredPosition": [-450, 0]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeFloat", "floatArgument": 2.5}]}]},
        {"name": "B2", "components": [{"type": "RectTransform", "anchoredPosition": [-300, 0]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeString", "stringArgument": "City"},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "TakeString"}]}]},
        {"name": "B3", "components": [{"type": "RectTransform", "anchoredPosition": [-150, 0]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeBool", "boolArgument": true},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "TakeInt", "argumentKind": "int"}]}]},
        {"name": "B4", "components": [{"type": "RectTransform", "anchoredPosition": [0, 0]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeObject", "objectArgument": "Menu/Pause"},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "TakeText", "componentArgument": {"ref": "Menu/Label", "type": "Text"}},
                                         {"target": "Menu/Pause", "component": "GameObject", "operation": "SetActive", "boolArgument": true}]}]},
        {"name": "B5", "components": [{"type": "RectTransform", "anchoredPosition": [150, 0]}, {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "Menu", "operation": "Plain"},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "Missing"},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "TakeObject", "stringArgument": "x"},
                                         {"target": "Menu", "component": "Slider", "operation": "SetValue"},
                                         {"target": "Menu", "component": "MenuProbe", "operation": "Plain"}]}]},
        {"name": "Volume", "components": [{"type": "RectTransform", "anchoredPosition": [400, 0], "sizeDelta": [400, 40]}, {"type": "Image"},
          {"type": "Slider", "fillRect": "Menu/Buttons/Volume/Area/Fill",
           "onValueChanged": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeFloat"}]}],
         "children": [{"name": "Area", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
                       "children": [{"name": "Fill", "components": [{"type": "RectTransform", "sizeDelta": [0, 0]}, {"type": "Image", "raycastTarget": false}]}]}]},
        {"name": "Sound", "components": [{"type": "RectTransform", "anchoredPosition": [700, 0]}, {"type": "Image"},
          {"type": "Toggle", "onValueChanged": [{"target": "Menu", "component": "MenuProbe", "operation": "TakeBool"}]}]}
      ]}
   ]}
]})";

// Builds the whole menu anew for each test, so a panel switched on or a slider moved in one test
// does not carry over to the next.
class Bindings : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // A fixed size set before the menu is built, because the slider test relies on actual
        // screen positions and widths.
        UiScreen::SetSize(1920, 1080);
        Calls().clear();
        std::string err;
        auto t = CompileTemplate(kMenu, "menu.json", true, &err);
        // Stops here on a layout error and prints it; going on would dereference an empty template
        // on the next line.
        ASSERT_TRUE(t) << err;
        BuildTemplate(*t, nullptr, nullptr, nullptr, 0, false);
    }
    // Returns just the calls caused by this click: the record is emptied first, then two frames
    // run before it is copied out. A path that cannot be clicked is reported with EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    std::vector<std::string> Click(const char* path) {
        Calls().clear();
        EXPECT_TRUE(InputInjector::ClickUi(path)) << path;
        Frames(2);
        return Calls();
    }
};

// Also covers arguments left out of the layout. The second binding of B2 has no stringArgument and
// passes an empty string, and the second of B3 gives just the kind "int" and passes 0. The last
// binding of B4 targets the game object itself and leaves nothing in the record, so it is checked
// separately after the loop.
TEST_F(Bindings, EachButtonCallsItsOperationsWithTheirArguments) {
    struct Case { const char* path; std::vector<std::string> calls; };
    const Case cases[] = {
        {"Menu/Buttons/B0", {"Plain", "TakeInt 7"}},
        {"Menu/Buttons/B1", {"TakeFloat 2.500000"}},
        {"Menu/Buttons/B2", {"TakeString [City]", "TakeString []"}},
        {"Menu/Buttons/B3", {"TakeBool true", "TakeInt 0"}},
        {"Menu/Buttons/B4", {"TakeObject Pause", "TakeText Upgrade\n400"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Click(c.path), c.calls) << c.path;
    EXPECT_TRUE(GameObject::Find("Menu/Pause")) << "the SetActive binding switched the panel on";
}

// B5 has five bindings. The first names no component and reaches both probes, in the order they
// are listed on Menu; the next three fail, each for its own reason; the last still runs. That
// gives Plain, Other.Plain, Plain.
TEST_F(Bindings, BrokenBindingsWarnAndTheRestStillRun) {
    LogCapture log;
    EXPECT_EQ(Click("Menu/Buttons/B5"), (std::vector<std::string>{"Plain", "Other.Plain", "Plain"}))
        << "an empty component calls every component with the operation";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "UI binding MenuProbe.Missing on \"Menu\": no such operation"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "UI binding MenuProbe.TakeObject on \"Menu\": the operation does not take this argument"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "UI binding Slider.SetValue on \"Menu\": the object has no Slider"));

    Destroy(GameObject::Find("Menu/Label"));
    Frames(1);
    // Made in code with an operation but no target. Invoke returns false instead of crashing, and
    // the unnamed component appears as "*" in the warning.
    UiBinding gone;
    gone.operation = "Plain";
    EXPECT_FALSE(gone.Invoke());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "UI binding *.Plain on a missing object: the target is gone"));
}

TEST_F(Bindings, PressAndReleaseCallTheirOwnOperations) {
    ASSERT_TRUE(InputInjector::PressUi("Menu/Fire"));
    // Several frames with the press held show that the down event fires once and does not repeat,
    // and that the up event waits for the release.
    Frames(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TakeString [down]"})) << "held: one press only";
    ASSERT_TRUE(InputInjector::ReleaseUi("Menu/Fire"));
    Frames(1);
    // The record was not cleared in between, so the list holds both calls and proves their order
    // as well.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TakeString [down]", "TakeString [up]"}));
}

TEST_F(Bindings, SlidersAndTogglesPassTheirNewValue) {
    auto* slider = GameObject::Find("Menu/Buttons/Volume")->GetComponent<Slider>();
    auto* fill = GameObject::Find("Menu/Buttons/Volume/Area/Fill")->GetComponent<RectTransform>();
    // Press at three quarters of the bar: the value follows and the fill stretches to it.
    Rect bar = slider->GetComponent<RectTransform>()->screenRect();
    // The bar is 400 wide, so the touch lands 300 from its left edge and the value becomes 300 /
    // 400 = 0.75. Press and release are both sent before a frame runs, and still cause a single
    // call.
    InputInjector::TouchBegin(0, {bar.x + bar.width * 0.75f, bar.center().y});
    InputInjector::TouchEnd(0);
    Frames(3);
    EXPECT_NEAR(slider->value, 0.75f, 1e-3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TakeFloat 0.750000"}));
    // The slider moves the fill by its right anchor. With a sizeDelta of 0 the width follows from
    // the anchors alone: 0.75 of 400 is 300, as checked next.
    EXPECT_NEAR(fill->anchorMax.x, 0.75f, 1e-3);
    EXPECT_NEAR(fill->GetComponent<RectTransform>()->screenRect().width, 300, 0.5f);

    // Drops the call made by the touch, so that the single entry expected below can come from
    // nothing but the code steps that follow.
    Calls().clear();
    // The value was 0.75, so this is a real change and makes one call, which passes the clamped 1
    // and not the 3 that was asked for.
    slider->SetValue(3);  // clamped to the maximum
    EXPECT_EQ(slider->value, 1);
    slider->SetValue(1);  // unchanged: no call
    slider->value = 0.2f;  // direct: moves the bar on the next layout, no call
    // Gives the layout a chance to pick up the value written directly; the fill is checked after
    // this frame.
    Frames(1);
    // One entry for three changes in code: neither the repeated SetValue nor the direct write
    // added a call.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TakeFloat 1.000000"}));
    EXPECT_NEAR(fill->anchorMax.x, 0.2f, 1e-4);

    auto* toggle = GameObject::Find("Menu/Buttons/Sound")->GetComponent<Toggle>();
    Calls().clear();
    // The layout gives no starting state, and the first click reports false, so the toggle starts
    // switched on. The argument is the state after the click, not the one before it.
    EXPECT_EQ(Click("Menu/Buttons/Sound"), (std::vector<std::string>{"TakeBool false"}));
    EXPECT_FALSE(toggle->isOn);
    // A second click goes back to true, which shows that each click flips the state and does not
    // just switch it off.
    EXPECT_EQ(Click("Menu/Buttons/Sound"), (std::vector<std::string>{"TakeBool true"}));
}

}  // namespace
}  // namespace bw::test
