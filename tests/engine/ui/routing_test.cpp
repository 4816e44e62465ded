// Pointer routing: topmost element, press / release / click / drag, multi-touch, selection.
#include "platform/system.h"
#include "ui_fixture.h"

namespace bw::test {
namespace {

// Tests queue touches or mouse input through InputInjector, run frames to have them delivered,
// then compare the log of the probes. An entry reads name:event:pointer, as in "Fire:down:0". The
// log is one list shared by all probes, so it also shows the order of events between objects.
class Routing : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        UiScreen::SetSize(1920, 1080);  // one reference unit per pixel
    }
    static std::vector<std::string>& events() { return PointerProbe::Events(); }
};

TEST_F(Routing, TheTopmostTargetUnderThePointerTakesIt) {
    GameObject* low = MakeCanvas("Low", 0);
    GameObject* high = MakeCanvas("High", 5);
    GameObject* back = Element(low, "Back", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    GameObject* a = Element(low, "A", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-100, 0}, {400, 400}});
    GameObject* b = Element(low, "B", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 400}});
    // This has an image too and covers B completely, so the pointer hits the label first, and B
    // gets its events only by way of the parent chain.
    GameObject* label = Element(b, "Label", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    GameObject* over = Element(high, "Over", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-350, 0}, {200, 200}});
    for (GameObject* o : {back, a, b, over}) o->AddComponent<PointerProbe>();
    label->AddComponent<Text>()->text = "B";  // a child without handlers passes events to B

    struct Case { Vector2 at; const char* expected; };
    const Case cases[] = {
        {{960, 540}, "B"},        // A (660..1060) and B (860..1260) overlap: the later sibling is on top
        {{800, 540}, "A"},        // only A
        {{700, 540}, "Over"},     // A is below the canvas of higher sorting order (Over: 510..710)
        {{100, 100}, "Back"},     // nothing else there
    };
    for (const Case& c : cases) {
        // The log keeps growing between cases, and the indices below count from its start.
        events().clear();
        InputInjector::TouchBegin(0, c.at);
        // Begin and end are both queued before a frame runs; the two frames deliver them.
        InputInjector::TouchEnd(0);
        Frames(2);
        // Down, up and click. It stops the test on a shorter log, so that the indexing below stays
        // in range.
        ASSERT_EQ(events().size(), 3u) << c.expected;
        EXPECT_EQ(events()[0], std::string(c.expected) + ":down:0");
        EXPECT_EQ(events()[2], std::string(c.expected) + ":click:0");
    }

    // Not a raycast target, or in a group that lets pointers through: the one below takes it.
    over->GetComponent<Image>()->raycastTarget = false;
    // With Over no longer a target, its canvas has nothing else at this point, and the search goes
    // on to the canvas below.
    EXPECT_EQ(Ui::RaycastTopmost({700, 540}), a);
    // The group covers the label inside B as well; otherwise the label would still take the
    // pointer.
    b->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(Ui::RaycastTopmost({960, 540}), a);
    auto all = Ui::RaycastAll({960, 540});
    ASSERT_EQ(all.size(), 2u);
    // Listed from front to back.
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], back);
    high->GetComponent<Canvas>()->SetEnabled(false);
    // Made a target again, so that only the disabled canvas can account for the result.
    over->GetComponent<Image>()->raycastTarget = true;
    EXPECT_EQ(Ui::RaycastTopmost({700, 540}), a) << "a disabled canvas takes no pointers";
}

TEST_F(Routing, ReleaseGoesToThePressedObjectAndClickNeedsTheSameObject) {
    GameObject* canvas = MakeCanvas();
    GameObject* fire = Element(canvas, "Fire", {{1, 0}, {1, 0}, {1, 0}, {-50, 50}, {200, 200}});
    GameObject* other = Element(canvas, "Other", {{0, 0}, {0, 0}, {0, 0}, {50, 50}, {200, 200}});
    fire->AddComponent<PointerProbe>();
    other->AddComponent<PointerProbe>();
    InputInjector::TouchBegin(0, Centre(fire));
    Frames(1);
    // From (1770, 150) to (150, 150), far enough to start a drag. Fire has the drag handlers
    // itself and keeps the pointer wherever it goes.
    InputInjector::TouchMove(0, Centre(other));
    Frames(1);
    InputInjector::TouchEnd(0);
    Frames(1);
    // The single move gives both the begin and the first drag, and the up comes before the end of
    // the drag.
    EXPECT_EQ(events(), (std::vector<std::string>{"Fire:down:0", "Fire:begin:0", "Fire:drag:0", "Fire:up:0", "Fire:end:0"}))
        << "released over another element: drag and up to the pressed one, no click anywhere";

    events().clear();
    InputInjector::TouchBegin(0, Centre(fire));
    Frames(1);
    InputInjector::TouchCancel(0);
    Frames(1);
    // The pressed object still gets its up, so it is not left held. Without a move there is no
    // drag to end.
    EXPECT_EQ(events(), (std::vector<std::string>{"Fire:down:0", "Fire:up:0"})) << "a canceled touch clicks nothing";
}

TEST_F(Routing, EachFingerRoutesOnItsOwn) {
    GameObject* canvas = MakeCanvas();
    GameObject* fire = Element(canvas, "Fire", {{1, 0}, {1, 0}, {1, 0}, {-50, 50}, {200, 200}});
    GameObject* look = Element(canvas, "Look", {{0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0}});
    fire->AddComponent<PointerProbe>();
    look->AddComponent<PointerProbe>();
    ASSERT_TRUE(InputInjector::PressUi("Canvas/Fire"));
    Frames(1);
    // Finger 0 is still holding Fire, so this drag comes in as pointer 1.
    InputInjector::DragUi("Canvas/Look", {120, 0}, 4);
    Frames(8);
    ASSERT_TRUE(InputInjector::ReleaseUi("Canvas/Fire"));
    Frames(1);
    EXPECT_EQ(fire->GetComponent<PointerProbe>()->dragged, (Vector2{0, 0}));
    // The movement made before the drag began is counted too: the deltas add up to the full 120,
    // with nothing lost to the threshold.
    EXPECT_EQ(look->GetComponent<PointerProbe>()->dragged, (Vector2{120, 0}))
        << "every pixel of the second finger's drag reaches the look area";
    std::vector<std::string> fireEvents, lookEvents;
    // rfind with position 0 looks only at the start, so this sorts entries by whether they begin
    // with "Fire".
    for (auto& e : events()) (e.rfind("Fire", 0) == 0 ? fireEvents : lookEvents).push_back(e);
    EXPECT_EQ(fireEvents, (std::vector<std::string>{"Fire:down:0", "Fire:up:0", "Fire:click:0"}));
    ASSERT_GE(lookEvents.size(), 4u);
    EXPECT_EQ(lookEvents.front(), "Look:down:1");
    EXPECT_EQ(lookEvents[1], "Look:begin:1") << "the drag starts once past the threshold";
    // The drag does not cancel the click here: the finger ends over the same object, and that
    // object took the drag itself. A drag taken by a parent does cancel it.
    EXPECT_EQ(std::vector<std::string>(lookEvents.end() - 3, lookEvents.end()),
              (std::vector<std::string>{"Look:up:1", "Look:click:1", "Look:end:1"}));
}

TEST_F(Routing, ADragTakenByAParentCancelsTheClickOfThePressedChild) {
    GameObject* canvas = MakeCanvas();
    GameObject* list = Element(canvas, "List", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    list->AddComponent<PointerProbe>();
    Button* item = MakeButton(list, "Item", {});
    int clicked = 0;
    item->AddListener([&] { ++clicked; });
    InputInjector::TouchBegin(0, {960, 540});
    Frames(1);
    EXPECT_TRUE(item->isPressed());
    EXPECT_TRUE(events().empty()) << "the button takes the down, not the list";
    // Up 60 pixels, just above the item, which spans y 490 to 590.
    InputInjector::TouchMove(0, {960, 600});
    Frames(1);
    EXPECT_FALSE(item->isPressed()) << "the drag released the button";
    // Back over the item before the release, so the missing click is due to the drag and not to
    // where the finger was lifted.
    InputInjector::TouchMove(0, {960, 540});
    InputInjector::TouchEnd(0);
    Frames(2);
    EXPECT_EQ(clicked, 0);
    // The list gets no down or up, since the press belonged to the item; the drag alone passes to
    // it. The second drag entry is the move back.
    EXPECT_EQ(events(), (std::vector<std::string>{"List:begin:0", "List:drag:0", "List:drag:0", "List:end:0"}));
}

TEST_F(Routing, DisabledButtonsIgnoreClicksAndTakeNoSelection) {
    GameObject* canvas = MakeCanvas();
    Button* button = MakeButton(canvas, "Next", {});
    Element(canvas, "Back", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100}});
    int clicked = 0;
    button->AddListener([&] { ++clicked; });

    struct Case { const char* what; bool interactable; bool groupInteractable; int expected; };
    const Case cases[] = {{"enabled", true, true, 1}, {"not interactable", false, true, 0},
                          {"in a group that is not interactable", true, false, 0}};
    auto* group = canvas->AddComponent<CanvasGroup>();
    for (const Case& c : cases) {
        clicked = 0;
        button->interactable = c.interactable;
        group->interactable = c.groupInteractable;
        // Cleared so that a selection left by the enabled case cannot show up in the disabled
        // ones.
        EventSystem::SetSelectedGameObject(nullptr);
        // Succeeds for a disabled button too: the injector needs the element to be reachable, not
        // interactable.
        ASSERT_TRUE(InputInjector::ClickUi("Canvas/Next")) << c.what;
        Frames(2);
        EXPECT_EQ(clicked, c.expected) << c.what;
        EXPECT_EQ(EventSystem::currentSelectedGameObject(), c.expected ? &button->gameObject() : nullptr) << c.what;
        button->Click();
        // The count includes the pointer click above, so it is 2 when enabled and 0 otherwise.
        EXPECT_EQ(clicked, c.expected * 2) << c.what << ": a click from code obeys the same rule";
    }

    // Pressing something that is not a control clears the selection.
    group->interactable = true;
    button->interactable = true;
    InputInjector::ClickUi("Canvas/Next");
    Frames(2);
    ASSERT_EQ(EventSystem::currentSelectedGameObject(), &button->gameObject());
    // Back has an image and so takes the pointer, but it has no control to select.
    InputInjector::ClickUi("Canvas/Back");
    Frames(2);
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), nullptr);
}

TEST_F(Routing, PressedButtonsAreTintedAndDisabledOnesGreyed) {
    GameObject* canvas = MakeCanvas();
    Button* button = MakeButton(canvas, "B", {});
    auto* image = button->GetComponent<Image>();
    InputInjector::PressUi("Canvas/B");
    Frames(1);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(image->stateTint(), button->pressedColor);
    EXPECT_EQ(image->color, Color::white()) << "the tint leaves the image's own colour alone";
    // The finger stays down, so the button loses its pressed state by the pointer leaving, before
    // any release.
    InputInjector::TouchMove(0, {10, 10});
    Frames(1);
    EXPECT_FALSE(button->isPressed()) << "the pointer left it";
    InputInjector::ReleaseUi("Canvas/B");
    Frames(1);
    EXPECT_EQ(image->stateTint(), button->normalColor);
    button->interactable = false;
    Frames(1);
    EXPECT_EQ(image->stateTint(), button->disabledColor);
}

TEST_F(Routing, InjectedClicksCheckWhatIsUnderTheElement) {
    GameObject* canvas = MakeCanvas();
    MakeButton(canvas, "Hidden", {});
    // A later sibling stretched over the whole canvas, with an image that takes pointers, so it
    // lies over the button.
    Element(canvas, "Popup", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    GameObject* off = Element(canvas, "Off", {});
    off->SetActive(false);
    LogCapture log;
    EXPECT_FALSE(InputInjector::ClickUi("Canvas/Hidden"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "InputInjector: cannot click \"Canvas/Hidden\": \"Canvas/Popup\" covers it"));
    EXPECT_FALSE(InputInjector::PressUi("Canvas/Off"));
    // Nothing is being held, because the click above was refused.
    EXPECT_FALSE(InputInjector::ReleaseUi("Canvas/Hidden"));
    // Refused injections leave no input queued that could reach a later frame.
    EXPECT_EQ(InputInjector::pendingFrames(), 0);
}

TEST_F(Routing, TheMouseRoutesAsPointerMinusOneWhenItIsNotATouch) {
    GameObject* canvas = MakeCanvas();
    GameObject* b = Element(canvas, "B", {});
    b->AddComponent<PointerProbe>();
    Input::SetSimulateTouchWithMouse(false);
    InputInjector::MouseMove({960, 540});
    InputInjector::MouseButtonDown(0);
    InputInjector::MouseButtonUp(0);
    Frames(3);
    // The mouse button gives the same down, up and click as a finger, under pointer id -1.
    EXPECT_EQ(events(), (std::vector<std::string>{"B:down:-1", "B:up:-1", "B:click:-1"}));
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
    InputInjector::MouseMove({10, 10});
    Frames(1);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject());

    events().clear();
    Input::SetSimulateTouchWithMouse(true);
    InputInjector::MouseMove({960, 540});
    InputInjector::MouseButtonDown(0);
    InputInjector::MouseButtonUp(0);
    Frames(3);
    // The whole list is compared, so a second set of events under -1 would fail here.
    EXPECT_EQ(events(), (std::vector<std::string>{"B:down:0", "B:up:0", "B:click:0"})) << "once, as finger 0";
}

TEST_F(Routing, MasksClipPointers) {
    GameObject* canvas = MakeCanvas();
    GameObject* view = Element(canvas, "View", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}}, false);
    view->AddComponent<RectMask2D>();
    GameObject* content = Element(view, "Content", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1200, 200}});
    EXPECT_EQ(Ui::RaycastTopmost({960, 540}), content);
    // The content spans x 360 to 1560 but the mask only 760 to 1160, so 1300 is on the content and
    // still outside the mask. The view has no image and cannot be hit itself.
    EXPECT_EQ(Ui::RaycastTopmost({1300, 540}), nullptr) << "outside the mask the content takes nothing";
}

}  // namespace
}  // namespace bw::test
