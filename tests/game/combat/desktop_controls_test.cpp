// The keyboard, mouse and game-pad controls on the real player rig and battle HUD, driven
// through the injection API as a player's devices would: each control to the operation it
// triggers, mouse and stick look with the player's sensitivity and inversion, the pointer
// capture, and turning while firing.
#include "battle_fixture.h"

#include "game/combat/character_movement.h"
#include "game/frontend/game_settings.h"
#include "game/progression/item_data.h"
#include "game/progression/wave_panels.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/settings.h"

#include <functional>
#include <string>

namespace bw::test {
namespace {

// Drives a built player through injected keyboard, mouse, pad and touch events, then reads the
// outcome from the controls, the activity events, health, the wielded gun and the rig's angles. An
// injected event shows its effect only after frames have run, so checks follow Settle, Frames,
// MoveMouse or engine.Run. Settings are stored before Build, and UseMouse comes before mouse fire
// or mouse look because those act on a captured pointer. Tests that loop over cases build a new
// player on each pass and destroy its objects at the end, so no pass inherits angles, guns or
// health from the one before.
class DesktopControls : public BattleTest {
protected:
    // Yaw is the world angle of the rig's body and pitch the local angle of the gun pivot, so the
    // two can be checked apart. Both are expected in the range 0 to 360: a turn of 5 degrees to
    // the left reads 355, not -5.
    float Yaw(const PlayerSide& p) const { return p.rig->transform().eulerAngles().y; }
    float Pitch(const PlayerSide& p) const { return p.movement->handOfGun.transform()->localEulerAngles().x; }

    /// A pause panel as the battle scene has it: the component on an active object, the panel below.
    PauseCanvas* MakePausePanel() {
        // The component goes on last, once the hidden panel is already a child of its object.
        GameObject* root = GameObject::Create("PauseCanvas");
        GameObject* panel = GameObject::Create("Panel");
        panel->transform().SetParent(&root->transform());
        panel->SetActive(false);
        return root->AddComponent<PauseCanvas>();
    }

    /// The mouse is seen (a desktop player) and the pointer captured by the controls.
    void UseMouse() {
        // This is an absolute pointer position, unlike the relative counts of MouseMotion. It
        // shows the game that a mouse exists, and the frames in Settle give the controls time to
        // take the capture.
        InputInjector::MouseMove({640, 360});
        Settle();
    }
};

// A captured mouse moves by counts, split over frames at the frame time `dt`.
void MoveMouse(Engine& engine, Vector2 counts, int frames, float dt) {
    // Each frame gets an equal share, so the total is the same for any positive number of frames:
    // 100 counts over 12 frames is about 8.33 a frame.
    for (int i = 0; i < frames; i++) {
        InputInjector::MouseMotion(counts * (1.0f / float(frames)));
        engine.Frame(dt);
    }
}

TEST_F(DesktopControls, EachControlTriggersItsOperation) {
    // The same predicate is read up to three times: before the press it must be false, after it
    // true, and after the release false again for a control that acts only while held.
    struct Case {
        std::string control;
        std::function<void()> press, release;
        std::function<bool(const PlayerSide&)> triggered;
    };
    // KeyPress takes no matching release, which is why the key rows below pair it with `nothing`;
    // buttons and triggers need an explicit one.
    auto key = [](const char* k) { return std::function<void()>([k] { InputInjector::KeyPress(k); }); };
    auto pad = [](PadButton b) { return std::function<void()>([b] { InputInjector::PadButtonDown(b); }); };
    auto padUp = [](PadButton b) { return std::function<void()>([b] { InputInjector::PadButtonUp(b); }); };
    auto trigger = [](PadAxis a, float v) { return std::function<void()>([a, v] { InputInjector::PadAxisValue(a, v); }); };
    auto mouse = [](int b) { return std::function<void()>([b] { InputInjector::MouseButtonDown(b); }); };
    auto mouseUp = [](int b) { return std::function<void()>([b] { InputInjector::MouseButtonUp(b); }); };
    auto nothing = [] {};
    // Both the control's flag and the running Attack activity are required, so a flag that never
    // reached the weapon would not pass.
    auto firing = [](const PlayerSide& p) { return p.controls->isFire && p.events->IsActive(fps::Activity::Attack); };
    auto zoomed = [](const PlayerSide& p) { return p.controls->isZoomed(); };
    auto reloading = [](const PlayerSide& p) { return p.events->IsActive(fps::Activity::Reload); };
    // Every gun-change row, Q and E alike, must land on gun number 10. The check before the press
    // proves that the player does not start with it.
    auto nextGun = [](const PlayerSide& p) { return p.WieldedNumber() == 10; };
    auto bazooka = [](const PlayerSide& p) { return p.controls->BazookaSelected(); };
    auto healed = [](const PlayerSide& p) { return p.health->currentHealth == 100; };
    // This reads the static panel pointer, so it depends on MakePausePanel having run in the same
    // pass.
    auto paused = [](const PlayerSide&) { return PauseCanvas::m_pauseCanvas->isPaused() && Time::timeScale() == 0; };
    const Case cases[] = {
        {"left mouse button fires", mouse(0), mouseUp(0), firing},
        {"right trigger fires", trigger(PadAxis::RightTrigger, 1), trigger(PadAxis::RightTrigger, 0), firing},
        {"right mouse button zooms", mouse(1), mouseUp(1), zoomed},
        {"left trigger zooms", trigger(PadAxis::LeftTrigger, 0.8f), trigger(PadAxis::LeftTrigger, 0), zoomed},
        {"R reloads", key("r"), nothing, reloading},
        {"pad X reloads", pad(PadButton::West), padUp(PadButton::West), reloading},
        {"wheel changes gun", [] { InputInjector::MouseScroll({0, -1}); }, nothing, nextGun},
        {"Q changes gun", key("q"), nothing, nextGun},
        {"E changes gun", key("e"), nothing, nextGun},
        {"pad Y changes gun", pad(PadButton::North), padUp(PadButton::North), nextGun},
        {"pad RB changes gun", pad(PadButton::RightShoulder), padUp(PadButton::RightShoulder), nextGun},
        {"B selects the bazooka", key("b"), nothing, bazooka},
        {"pad LB selects the bazooka", pad(PadButton::LeftShoulder), padUp(PadButton::LeftShoulder), bazooka},
        {"H uses a health box", key("h"), nothing, healed},
        {"pad B uses a health box", pad(PadButton::East), padUp(PadButton::East), healed},
        {"Escape pauses", key("escape"), nothing, paused},
        {"Back pauses", key("back"), nothing, paused},
        {"Start pauses", pad(PadButton::Start), padUp(PadButton::Start), paused},
    };
    // Matched to the rows above by position: a held control added below the fourth row would not
    // have its release checked until this array grows with it.
    const bool held[] = {true, true, true, true};  // the first four act while held
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.control);
        // Stored again on each pass, so a row that uses the box does not leave a later one without
        // any.
        Settings::SetInt("HealthBox", 1);
        MakeProfile();
        MakePausePanel();
        PlayerSide p = Build();
        InputInjector::PadConnect();
        UseMouse();
        // The mouse button rows depend on this, since a click from a free pointer counts as a
        // touch and does not fire.
        ASSERT_TRUE(Input::pointerCaptured());
        // Rounds spent, so that a reload has something to do; health down, so a box shows.
        p.input->StartActivity(fps::Activity::Attack);
        Frames(10);
        p.input->StopActivity(fps::Activity::Attack);
        Frames(1);
        p.health->currentHealth = 30;
        // Rules out a row that would pass only because its state already held before the control
        // was touched.
        ASSERT_FALSE(c.triggered(p));

        c.press();
        Settle();
        EXPECT_TRUE(c.triggered(p));
        if (i < std::size(held) && held[i]) {
            c.release();
            Settle();
            EXPECT_FALSE(c.triggered(p)) << "released, the held action ends";
        } else {
            // The effect of a single press, such as a pause or a new gun, may outlast the button,
            // so nothing is checked here. The release only keeps the button from staying down.
            c.release();
            Settle();
        }
        // The pause rows leave the time scale at 0, and it is global, so it has to be restored
        // before the next pass fires its rounds.
        Time::SetTimeScale(1);
        InputInjector::PadDisconnect();
        Settle();
        // Each pass made its own panel, profile, rig and HUD. They are destroyed at once, not at
        // the end of a frame, so the next Build does not meet the old ones.
        for (GameObject* root : {GameObject::Find("PauseCanvas"), GameObject::Find("Profile"), p.rig, p.hud})
            if (root) DestroyImmediate(root);
    }
}

TEST_F(DesktopControls, ThePadsBStepsBackFromThePauseWithoutUsingAHealthBox) {
    Settings::SetInt("HealthBox", 2);
    MakeProfile();
    PauseCanvas* pause = MakePausePanel();
    PlayerSide p = Build();
    InputInjector::PadConnect();
    // Low health makes a wrongly used box visible as a jump to 100; the stored count of 2 is the
    // second witness.
    p.health->currentHealth = 30;
    InputInjector::PadButtonDown(PadButton::Start);
    Settle();
    ASSERT_TRUE(pause->isPaused());
    InputInjector::PadButtonUp(PadButton::Start);
    InputInjector::PadButtonDown(PadButton::East);
    Settle();
    EXPECT_FALSE(pause->isPaused());
    EXPECT_EQ(p.health->currentHealth, 30) << "the press that resumed is not a health box";
    EXPECT_EQ(Settings::GetInt("HealthBox"), 2);
    // The button has to come up first, so that the next one is a new press and not the old one
    // still held.
    InputInjector::PadButtonUp(PadButton::East);
    InputInjector::PadButtonDown(PadButton::East);
    Settle();
    EXPECT_EQ(p.health->currentHealth, 100) << "in the fight it is";
    InputInjector::PadDisconnect();
    Settle();
}

TEST_F(DesktopControls, AFreePointerPressesTheScreenAndNeverFires) {
    PlayerSide p = Build();
    // No mouse seen yet (a phone): nothing is captured and the on-screen fire button works.
    EXPECT_FALSE(Input::pointerCaptured());
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Settle();
    EXPECT_TRUE(p.controls->isFire);
    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
    // Alt held frees a desktop player's pointer: the left button is a finger on the screen again.
    UseMouse();
    ASSERT_TRUE(Input::pointerCaptured());
    InputInjector::KeyDown("left alt");
    Settle();
    ASSERT_FALSE(Input::pointerCaptured());
    InputInjector::MouseMove({200, 600});  // over the look area, away from the buttons
    InputInjector::MouseButtonDown(0);
    Settle();
    EXPECT_FALSE(p.controls->isFire) << "a free pointer's click is a touch, not the trigger";
    // The click is counted as one touch, which shows that it went to the screen and was not simply
    // lost.
    EXPECT_EQ(Input::touchCount(), 1);
    // The button is lifted before Alt, so no held button is carried over into the recaptured
    // pointer.
    InputInjector::MouseButtonUp(0);
    InputInjector::KeyUp("left alt");
    Settle();
    EXPECT_TRUE(Input::pointerCaptured());
}

TEST_F(DesktopControls, MouseLookIsPerCountWhateverTheFrameRateScaledAndInvertible) {
    struct Case {
        float dt;
        int sensitivity;
        bool invert;
        Vector2 counts;
        float yaw, pitch;
    };
    // The turn is counts times 0.1 degree times sensitivity / 100. At sensitivity 50, -100 counts
    // give -5 degrees, read as 355; 3000 counts would give 300 degrees but stop at 65.
    const Case cases[] = {
        {1.0f / 60, 100, false, {100, 0}, 10, 0},   // 0.1 degree per count, as a pixel of drag
        {1.0f / 30, 100, false, {100, 0}, 10, 0},   // the same at 30 frames a second
        {1.0f / 60, 200, false, {100, 0}, 20, 0},   // sensitivity scales it
        {1.0f / 60, 50, false, {-100, 0}, 355, 0},
        {1.0f / 60, 100, false, {0, 100}, 0, 350},  // mouse forward aims up
        {1.0f / 30, 100, true, {0, 100}, 0, 10},    // inverted: forward aims down
        {1.0f / 60, 100, false, {3000, 0}, 65, 0},  // the limits hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << 1 / c.dt << " fps, sensitivity " << c.sensitivity << (c.invert ? ", inverted" : ""));
        GameSettings s;
        s.lookSensitivity = c.sensitivity;
        s.invertY = c.invert;
        GameSettings::Store(s);
        PlayerSide p = Build();
        UseMouse();
        ASSERT_NEAR(Yaw(p), 0, 0.01f) << "pointing with the mouse before the capture turns nothing";
        // Twelve frames last 0.2 s at 60 fps and 0.4 s at 30 fps, yet the expected angle is the
        // same, so a look scaled by frame time would fail here.
        MoveMouse(engine, c.counts, 12, c.dt);
        Settle();
        EXPECT_NEAR(Yaw(p), c.yaw, 0.01f);
        EXPECT_NEAR(Pitch(p), c.pitch, 0.01f);
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(DesktopControls, RightStickTurnsAtItsRateAndHonoursTheSettings) {
    struct Case {
        float dt;
        int frames;
        int sensitivity;
        bool invert;
        PadAxis axis;
        float push;
        float yaw, pitch;
    };
    // Unlike the mouse, the stick turns by rate times time. Eight frames at 30 fps last 0.267 s,
    // hence 32 degrees; sensitivity 150 gives 180 degrees a second, so 0.25 s to the left is -45,
    // read as 315.
    const Case cases[] = {
        {1.0f / 60, 15, 100, false, PadAxis::RightX, 1, 30, 0},    // 120 degrees a second for 0.25 s
        {1.0f / 30, 8, 100, false, PadAxis::RightX, 1, 32, 0},
        {1.0f / 60, 15, 150, false, PadAxis::RightX, -1, 315, 0},
        {1.0f / 60, 15, 100, false, PadAxis::RightY, 1, 0, 330},   // stick up aims up
        {1.0f / 60, 15, 100, true, PadAxis::RightY, 1, 0, 30},
        {1.0f / 60, 15, 100, false, PadAxis::RightX, 0.1f, 0, 0},  // inside the dead zone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << 1 / c.dt << " fps, push " << c.push);
        GameSettings s;
        s.lookSensitivity = c.sensitivity;
        s.invertY = c.invert;
        GameSettings::Store(s);
        PlayerSide p = Build();
        InputInjector::PadConnect();
        InputInjector::PadAxisValue(c.axis, c.push);
        // The frame count is exact because each extra frame with the stick held adds to the angle,
        // 2 degrees at 60 fps and sensitivity 100.
        engine.Run(c.frames, c.dt);
        InputInjector::PadAxisValue(c.axis, 0);
        // With the stick centred the view must stand still; any turn left over in these frames
        // would break the 0.01 tolerance.
        engine.Run(3, c.dt);
        EXPECT_NEAR(Yaw(p), c.yaw, 0.01f);
        EXPECT_NEAR(Pitch(p), c.pitch, 0.01f);
        InputInjector::PadDisconnect();
        Settle();
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(DesktopControls, ThePlayerTurnsAndFiresAtOnce) {
    PlayerSide p = Build();
    UseMouse();
    fps::WeaponShooter* rifle = p.Shooter(1);
    int before = rifle->shotsFired();
    InputInjector::MouseButtonDown(0);
    // At 0.1 degree per count this is 20 degrees to the right and 5 up, read as a pitch of 355.
    // The button stays down throughout.
    MoveMouse(engine, {200, 50}, 20, kDt);
    EXPECT_TRUE(p.controls->isFire);
    // More than one new shot is required, so a single round fired at the press is not enough.
    EXPECT_GT(rifle->shotsFired(), before + 1) << "the gun fires on while the mouse turns";
    EXPECT_NEAR(Yaw(p), 20, 0.01f);
    EXPECT_NEAR(Pitch(p), 355, 0.01f);
    InputInjector::MouseButtonUp(0);
    Settle();
    EXPECT_FALSE(p.controls->isFire);
}

TEST_F(DesktopControls, OneHandPlayFiresWhileTheCrosshairIsOnAnEnemy) {
    // No fire control is pressed in either pass, so the setting alone decides the outcome. The
    // two-hands pass proves that aiming at a soldier does not fire by itself.
    for (bool oneHand : {false, true}) {
        SCOPED_TRACE(oneHand ? "one-hand play" : "two hands");
        GameSettings s;
        s.oneHand = oneHand;
        GameSettings::Store(s);
        PlayerSide p = Build();
        Camera* eye = Camera::main();
        ASSERT_NE(eye, nullptr);
        // A soldier straight ahead, 10 m away.
        GameObject* soldier = GameObject::Create("Soldier");
        soldier->SetTag("AI");
        soldier->transform().SetPosition(eye->transform().position() + eye->transform().forward() * 10);
        // Centred on the camera's forward line, the box reaches 1.5 m to either side, about 9
        // degrees at this distance, so a moderate turn takes the crosshair off it.
        soldier->AddComponent<BoxCollider>()->size = {3, 3, 1};
        Frames(3);
        EXPECT_EQ(p.controls->isFire, oneHand);
        EXPECT_EQ(p.events->IsActive(fps::Activity::Attack), oneHand);
        // The crosshair leaves it: the fire stops.
        p.movement->Look({400, 0});
        Frames(3);
        EXPECT_FALSE(p.controls->isFire);
        DestroyImmediate(soldier);
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(DesktopControls, APadPulledOutLetsGoOfTheTrigger) {
    PlayerSide p = Build();
    InputInjector::PadConnect();
    Settle();
    EXPECT_EQ(Input::padCount(), 1);
    InputInjector::PadAxisValue(PadAxis::RightTrigger, 1);
    Settle();
    ASSERT_TRUE(p.controls->isFire);
    // The trigger is still fully pulled and no zero value is sent, so only the disconnection can
    // end the fire.
    InputInjector::PadDisconnect();
    Settle();
    EXPECT_EQ(Input::padCount(), 0);
    EXPECT_FALSE(p.controls->isFire) << "no fire stays latched when the pad goes";
    InputInjector::PadConnect();
    Settle();
    EXPECT_EQ(Input::padCount(), 1) << "plugged back in, it is read again";
    // A different control is used after the reconnection, and the change to gun 10 proves that
    // fresh pad input reaches the player.
    InputInjector::PadButtonDown(PadButton::North);
    Settle();
    EXPECT_EQ(p.WieldedNumber(), 10);
    InputInjector::PadDisconnect();
    Settle();
}

}  // namespace
}  // namespace bw::test
