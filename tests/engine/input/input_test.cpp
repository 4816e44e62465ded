// Input: per-frame touch, key, button and axis state built from injected and SDL events.
#include "engine/input/sdl_input.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace bw::test {
namespace {

// Gives each test an engine with input installed and a known screen size. Injected events only
// wait in a queue until a frame runs, so a test injects, calls Step and then reads. Step is 0.1 s
// long, and the axis values expected below depend on that length.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallInput(engine);
        UiScreen::SetSize(1280, 720);
    }
    void Step() { engine.Frame(0.1f); }
    Engine engine;
};

TEST_F(InputTest, InjectedTouchGoesThroughEveryPhaseWithDeltas) {
    InputInjector::TouchBegin(0, {100, 100});
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_EQ(t.position, (Vector2{100, 100}));
    EXPECT_EQ(t.deltaPosition, (Vector2{0, 0}));

    InputInjector::TouchMove(0, {110, 95});
    Step();
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    // The delta is measured from the previous frame's position: 110 - 100 and 95 - 100.
    EXPECT_EQ(t.deltaPosition, (Vector2{10, -5}));

    // A frame without events turns the finger Stationary and clears its delta.
    Step();
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Stationary);
    EXPECT_EQ(t.deltaPosition, (Vector2{0, 0}));
    // The raw position stays where the finger first landed, while the position follows it.
    EXPECT_EQ(t.rawPosition, (Vector2{100, 100}));

    InputInjector::TouchEnd(0);
    Step();
    ASSERT_EQ(Input::touchCount(), 1) << "an ended touch is listed in its last frame";
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // Ending a touch takes no position, so the last one from the move is kept.
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{110, 95}));
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

// Both events are queued before the same frame. The release is held over to the next one, so that
// code reading once per frame cannot miss either phase.
TEST_F(InputTest, TapBetweenTwoFramesStillShowsBeganThenEnded) {
    InputInjector::TouchBegin(0, {5, 5});
    InputInjector::TouchEnd(0);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, FingersAreIndependentAndIdsAreReused) {
    // The lowest id is handed out that is neither listed, nor down, nor queued to go down. The
    // second call therefore gives 1 although no frame has run yet.
    int a = InputInjector::FreeFingerId();
    InputInjector::TouchBegin(a, {10, 10});
    int b = InputInjector::FreeFingerId();
    InputInjector::TouchBegin(b, {500, 10});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1) << "a finger queued to go down is not free";
    Step();
    InputInjector::TouchMove(b, {520, 30});
    InputInjector::TouchEnd(a);
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(1).deltaPosition, (Vector2{20, 20}));
    EXPECT_EQ(InputInjector::FreeFingerId(), 2) << "the ended finger is still listed this frame";
    Step();
    EXPECT_EQ(Input::touchCount(), 1);
    // With finger 0 gone, the remaining touch moves to index 0 but keeps its id 1: an index is not
    // a finger id.
    EXPECT_EQ(Input::GetTouch(0).fingerId, b);
    EXPECT_EQ(InputInjector::FreeFingerId(), 0);
}

// Counts the frames in which each read is true while `frames` frames run.
struct KeyCounts { int down = 0, up = 0, held = 0; };
KeyCounts RunCounting(Engine& engine, const char* key, int frames) {
    KeyCounts c;
    for (int i = 0; i < frames; ++i) {
        engine.Frame(0.1f);
        // Each read is a bool, so a frame adds 1 or nothing.
        c.down += Input::GetKeyDown(key);
        c.up += Input::GetKeyUp(key);
        c.held += Input::GetKey(key);
    }
    return c;
}

TEST_F(InputTest, KeyDownAndUpOncePerPress) {
    // Three fast taps queued at once (press and release between two frames each).
    for (int i = 0; i < 3; ++i) {
        // The six queued changes are spread over six frames: presses show in frames 1, 3 and 5,
        // releases in 2, 4 and 6. The key reads as held only in the three press frames, hence
        // three of each. If all were applied in one frame, the taps would merge.
        InputInjector::KeyDown("space");
        InputInjector::KeyUp("space");
    }
    KeyCounts taps = RunCounting(engine, "space", 10);
    EXPECT_EQ(taps.down, 3);
    EXPECT_EQ(taps.up, 3);
    EXPECT_EQ(taps.held, 3);

    // One long press.
    InputInjector::KeyDown("left shift");
    KeyCounts held = RunCounting(engine, "left shift", 5);
    EXPECT_EQ(held.down, 1);
    EXPECT_EQ(held.up, 0);
    // The press frame counts as held too, so all five frames do.
    EXPECT_EQ(held.held, 5);
    InputInjector::KeyUp("left shift");
    KeyCounts released = RunCounting(engine, "left shift", 3);
    EXPECT_EQ(released.up, 1);
    // The key already reads as not held in the frame that reports its release.
    EXPECT_EQ(released.held, 0);
}

TEST_F(InputTest, UnknownNamesReadAsNothingAndAreReportedOnce) {
    LogCapture log;
    EXPECT_FALSE(Input::GetKey("hyperspace"));
    EXPECT_FALSE(Input::GetKeyDown("hyperspace"));
    EXPECT_EQ(Input::GetAxis("Sideways"), 0);
    // The name was read twice but is logged once, so code that polls a wrong name every frame does
    // not flood the log.
    EXPECT_EQ(log.Count(LogLevel::Error, "Input: unknown key name \"hyperspace\""), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "Input: unknown axis name \"Sideways\""), 1u);
    EXPECT_TRUE(Input::IsKeyName("page down"));
    EXPECT_TRUE(Input::IsAxisName("Mouse ScrollWheel"));
}

TEST_F(InputTest, KeyAxesRampSnapAndFallBack) {
    InputInjector::KeyDown("d");
    std::vector<float> values;
    for (int i = 0; i < 4; ++i) {
        Step();
        values.push_back(Input::GetAxis("Horizontal"));
        // The raw value jumps to 1 in the first frame, while the smoothed one climbs by 3 per
        // second, 0.3 a step.
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1);
    }
    EXPECT_NEAR(values[0], 0.3f, 1e-5);
    EXPECT_NEAR(values[1], 0.6f, 1e-5);
    EXPECT_NEAR(values[2], 0.9f, 1e-5);
    // A fourth step would reach 1.2 without the limit.
    EXPECT_NEAR(values[3], 1.0f, 1e-5) << "the axis stops at 1";

    // Reversing snaps through zero first, then ramps the other way.
    InputInjector::KeyUp("d");
    InputInjector::KeyDown("left");
    // Both changes land in one frame. Snapping drops the value from 1 to 0 before the step of 0.3
    // to the left; without it the axis would read 0.7 here and the turn would feel slow.
    Step();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-5);
    InputInjector::KeyUp("left");
    Step();
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.0f, 1e-5);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0);

    // Released from full: falls back at the same rate.
    InputInjector::KeyDown("w");
    // Five frames would add up to 1.5, so the axis is full at 1 before the release, and one step
    // down gives 0.7.
    engine.Run(5, 0.1f);
    InputInjector::KeyUp("w");
    Step();
    EXPECT_NEAR(Input::GetAxis("Vertical"), 0.7f, 1e-5);
}

TEST_F(InputTest, NamedButtonsFromKeysMouseInjectionAndAnalog) {
    InputInjector::KeyDown("space");
    Step();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Step();
    EXPECT_TRUE(Input::GetButton("Jump"));
    // The down read lasts for the press frame only, while the held read goes on.
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    InputInjector::KeyUp("space");
    Step();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));

    InputInjector::MouseButtonDown(1);
    Step();
    EXPECT_TRUE(Input::GetButtonDown("Fire2"));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FALSE(Input::GetMouseButton(0));

    // A named button can also be pressed directly, with no key or mouse button behind it.
    InputInjector::ButtonDown("R_Button");
    InputInjector::SetAxis("R_Trigger", 0.8f);
    Step();
    EXPECT_TRUE(Input::GetButton("R_Button"));
    EXPECT_TRUE(Input::GetButton("R_Trigger")) << "an analog value of at least 0.5 holds the button";
    EXPECT_NEAR(Input::GetAxis("R_Trigger"), 0.8f, 1e-6);
    InputInjector::SetAxis("R_Trigger", 0.2f);
    Step();
    EXPECT_FALSE(Input::GetButton("R_Trigger"));
    // Falling from 0.8 to 0.2 crosses the 0.5 limit, so an analog control gives a release edge
    // just as a key does.
    EXPECT_TRUE(Input::GetButtonUp("R_Trigger"));
}

TEST_F(InputTest, MouseStandsInForATouchAndCanBeToldNotTo) {
    InputInjector::MouseMove({300, 200});
    InputInjector::MouseButtonDown(0);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{300, 200}));
    InputInjector::MouseMove({320, 190});
    Step();
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{20, -10}));
    EXPECT_EQ(Input::mouseDelta(), (Vector2{20, -10}));
    // The axis scales the 20 pixels of movement by 0.1.
    EXPECT_NEAR(Input::GetAxis("Mouse X"), 2.0f, 1e-5);
    InputInjector::MouseButtonUp(0);
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Step();
    EXPECT_EQ(Input::touchCount(), 0);

    Input::SetSimulateTouchWithMouse(false);
    InputInjector::MouseButtonDown(0);
    Step();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::touchCount(), 0);
}

SDL_Event Sdl(uint32_t type) {
    SDL_Event e;
    // An SDL event is a union, so it is zeroed whole; the fields a test leaves unset then read as
    // 0 and not as leftovers.
    SDL_zero(e);
    e.type = type;
    return e;
}

TEST_F(InputTest, SdlEventsArriveInScreenSpaceWithPadDeadZone) {
    UiScreen::SetSize(800, 600);
    SDL_Event motion = Sdl(SDL_MOUSEMOTION);
    motion.motion.x = 10;
    motion.motion.y = 100;
    FeedSdlEvent(motion);

    SDL_Event finger = Sdl(SDL_FINGERDOWN);
    // Ids unlike any the input would give out, to show that they are mapped and not passed
    // through.
    finger.tfinger.touchId = 3;
    finger.tfinger.fingerId = 77;
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.25f;
    FeedSdlEvent(finger);

    SDL_Event key = Sdl(SDL_KEYDOWN);
    key.key.keysym.sym = SDLK_PAGEDOWN;
    FeedSdlEvent(key);
    key.key.repeat = 1;
    FeedSdlEvent(key);  // repeats are not presses

    SDL_Event axis = Sdl(SDL_CONTROLLERAXISMOTION);
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    // 3000 of 32767 is about 0.09 of full travel.
    axis.caxis.value = 3000;  // inside the dead zone
    FeedSdlEvent(axis);
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    axis.caxis.value = -32767;  // stick pushed up
    FeedSdlEvent(axis);
    Step();

    // SDL counts y from the top and the screen space from the bottom: 600 - 100 = 500.
    EXPECT_EQ(Input::mousePosition(), (Vector2{10, 500}));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0) << "SDL finger ids map to the lowest free id";
    // SDL gives finger positions as fractions of the window: 0.25 x 800 = 200, and (1 - 0.25) x
    // 600 = 450 with y turned over.
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{200, 450}));
    EXPECT_TRUE(Input::GetKeyDown("page down"));
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0);
    // SDL reports up as negative, so the sign is turned for the axis to read +1.
    EXPECT_NEAR(Input::GetAxis("Vertical"), 1.0f, 1e-4);

    // Copied from the press so that it carries the same touch and finger ids, by which the release
    // finds its touch.
    SDL_Event up = finger;
    up.type = SDL_FINGERUP;
    FeedSdlEvent(up);
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // No key-up event came, and lifting the finger must not release the key.
    EXPECT_TRUE(Input::GetKey("page down"));
}

TEST_F(InputTest, LosingFocusReleasesEverythingHeld) {
    InputInjector::KeyDown("w");
    InputInjector::TouchBegin(0, {1, 1});
    Step();
    SDL_Event focus = Sdl(SDL_WINDOWEVENT);
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The system sends no releases to a window that lost focus, so the input has to make them
    // itself, or the player would keep walking after returning.
    FeedSdlEvent(focus);
    Step();
    EXPECT_FALSE(Input::GetKey("w"));
    EXPECT_TRUE(Input::GetKeyUp("w"));
    // The "w" key also drives this named button, so it is let go along with the key.
    EXPECT_FALSE(Input::GetButton("Vertical"));
    ASSERT_EQ(Input::touchCount(), 1);
    // Canceled and not Ended, so that interface code does not take the lost touch for a finished
    // tap.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputTest, UiCallsFailCleanlyWithoutAUi) {
    LogCapture log;
    EXPECT_FALSE(InputInjector::ClickUi("Canvas/Button"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "InputInjector: cannot click \"Canvas/Button\": no UI system is installed"));
    // A click that fails must leave no press or release waiting in the queue.
    EXPECT_EQ(InputInjector::pendingFrames(), 0);
}

}  // namespace
}  // namespace bw::test

namespace bw::test {
namespace {

TEST_F(InputTest, ACapturedPointerTurnsByCountsAndPressesNothing) {
    InputInjector::MouseMove({300, 200});
    InputInjector::MouseButtonDown(0);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    // Capture takes hold while the left button is down, which is the hard case: the touch it
    // stands for has to be closed.
    Input::SetPointerCaptured(true);
    EXPECT_EQ(Input::mouseDelta(), (Vector2{0, 0})) << "the frame's pointing is not a turn";
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled) << "the finger the mouse held lifts";
    InputInjector::MouseButtonUp(0);
    // Injected motion already has y growing upwards, so it is added as it stands, unlike the SDL
    // event that follows.
    InputInjector::MouseMotion({5, -3});
    SDL_Event motion = Sdl(SDL_MOUSEMOTION);
    motion.motion.x = 999;  // SDL keeps a captured cursor's place meaningless
    motion.motion.xrel = 4;
    motion.motion.yrel = 2;  // SDL's y grows downwards
    FeedSdlEvent(motion);
    Step();
    // Both motions of the frame add up: 5 + 4 = 9, and -3 - 2 = -5 once SDL's y is turned over.
    EXPECT_EQ(Input::mouseDelta(), (Vector2{9, -5}));
    // The position stays where it was at capture, and the 999 is ignored.
    EXPECT_EQ(Input::mousePosition(), (Vector2{300, 200}));
    InputInjector::MouseButtonDown(0);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::touchCount(), 0) << "a captured left button is no finger";
    Input::SetPointerCaptured(false);
    InputInjector::MouseButtonUp(0);
    Step();
    InputInjector::MouseButtonDown(0);
    Step();
    EXPECT_EQ(Input::touchCount(), 1) << "freed, it presses the screen again";
}

TEST_F(InputTest, AndroidBackIsAKey) {
    SDL_Event key = Sdl(SDL_KEYDOWN);
    key.key.keysym.sym = SDLK_AC_BACK;
    FeedSdlEvent(key);
    Step();
    EXPECT_TRUE(Input::GetKeyDown("back"));
}

// A game pad plugged in and pulled out through SDL itself, as SDL's virtual joystick.
TEST_F(InputTest, SdlPadsArePluggedInReadAndLetGoWhenPulledOut) {
    // Must be set before the pads start: without it SDL drops joystick input while no window of
    // the program has focus, as in a test run.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!StartSdlGamePads()) GTEST_SKIP() << "SDL's game-controller layer does not start here";
    // SDL first turns device changes into events, then each event is fed to the input, and last a
    // frame makes them readable. Skipping any of the three would leave the reads below at their
    // old values.
    auto pump = [&] {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) FeedSdlEvent(e);
        Step();
    };
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Bulwark test pad";
    int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    pump();
    ASSERT_EQ(Input::padCount(), 1) << "plugged in while the game runs";
    // SDL finds a joystick by instance id only if it is open. The test never opens it, so a result
    // here shows that the input did so when the plug-in event arrived.
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
    ASSERT_NE(stick, nullptr);
    // These calls only set the virtual device's state; the values reach the input at the next
    // pump.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, -32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump();
    EXPECT_TRUE(Input::GetPadButtonDown(PadButton::Start));
    EXPECT_NEAR(Input::GetPadAxis(PadAxis::RightX), 1, 1e-3);
    EXPECT_NEAR(Input::GetPadAxis(PadAxis::RightY), 1, 1e-3) << "pushed up reads +1";
    EXPECT_GT(Input::GetPadAxis(PadAxis::RightTrigger), 0.5f);
    // Pulled out with the button, the stick and the trigger still held, so the input must clear
    // them when the pad goes.
    SDL_JoystickDetachVirtual(device);
    pump();
    EXPECT_EQ(Input::padCount(), 0);
    EXPECT_FALSE(Input::GetPadButton(PadButton::Start)) << "a pad pulled out holds nothing";
    EXPECT_EQ(Input::GetPadAxis(PadAxis::RightX), 0);
    EXPECT_EQ(Input::GetPadAxis(PadAxis::RightTrigger), 0);
    // Plugged in again, it is opened again.
    device = SDL_JoystickAttachVirtualEx(&desc);
    // The new device index may differ from the first, so it is stored again for the detach below.
    ASSERT_GE(device, 0);
    pump();
    EXPECT_EQ(Input::padCount(), 1);
    // The pad is detached and its removal handled while the pad layer still runs; closing comes
    // last.
    SDL_JoystickDetachVirtual(device);
    pump();
    CloseSdlGamePads();
}

}  // namespace
}  // namespace bw::test
