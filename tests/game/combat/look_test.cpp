// Touch look: the drag on the HUD's look area turns the rig's body and gun pivot within the
// limits, once per pixel whatever the frame rate, and follows the finger that pressed the
// area when other fingers come and go.
#include "battle_fixture.h"

#include "game/combat/character_movement.h"
#include "game/combat/fixed_touch_field.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/ui.h"

namespace bw::test {
namespace {

class Look : public BattleTest {
protected:
    float Yaw(const PlayerSide& p) const { return p.rig->transform().eulerAngles().y; }
    float Pitch(const PlayerSide& p) const { return p.movement->handOfGun.transform()->localEulerAngles().x; }

    /// A finger drag on the look area, in `steps` moves of `delta` / steps at frame time `dt`.
    void Drag(Vector2 delta, int steps, float dt = kDt) {
        ASSERT_TRUE(InputInjector::DragUi("BattleHud/TouchField", delta, steps));
        while (InputInjector::pendingFrames() > 0) engine.Frame(dt);
        engine.Frame(dt);
    }
};

TEST_F(Look, DragTurnsByTheAngleSpeedAndStopsAtTheLimits) {
    struct Case {
        Vector2 drag;
        float yaw;
        float pitch;
    };
    const Case cases[] = {
        {{100, 0}, 10, 0},      // 0.1 degree per pixel
        {{-100, 0}, 350, 0},
        {{2000, 0}, 65, 0},     // 65 degrees at most either side
        {{-2000, 0}, 295, 0},
        {{0, 100}, 0, 350},     // dragging up aims up
        {{0, 2000}, 0, 290},    // 70 degrees at most up
        {{0, -2000}, 0, 70},    // and down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag " << c.drag.x << "," << c.drag.y);
        PlayerSide p = Build();
        Drag(c.drag, 20);
        EXPECT_NEAR(Yaw(p), c.yaw, 0.01f);
        EXPECT_NEAR(Pitch(p), c.pitch, 0.01f);
        EXPECT_NEAR(p.movement->m_angleY, c.yaw, 0.01f);
        EXPECT_NEAR(p.movement->m_angleX, c.pitch, 0.01f);
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(Look, APausedGameHoldsTheView) {
    PlayerSide p = Build();
    Time::SetTimeScale(0);
    Drag({100, 50}, 10);
    EXPECT_NEAR(Yaw(p), 0, 0.01f);
    EXPECT_NEAR(Pitch(p), 0, 0.01f);
    Time::SetTimeScale(1);
    Drag({100, 0}, 10);
    EXPECT_NEAR(Yaw(p), 10, 0.01f) << "looking works again once the game goes on";
}

TEST_F(Look, BackFromTheLimitRightAway) {
    PlayerSide p = Build();
    Drag({3000, 0}, 30);
    ASSERT_NEAR(Yaw(p), 65, 0.01f);
    Drag({-100, 0}, 10);
    EXPECT_NEAR(Yaw(p), 55, 0.01f) << "drag past the limit is not stored up";
}

TEST_F(Look, EveryPixelTurnsOnceWhateverTheFrameRate) {
    // 50 physics steps a second against 144, 60 and 24 frames a second: a look per physics
    // step would drop or repeat drags.
    for (float dt : {1.0f / 144, 1.0f / 60, 1.0f / 24}) {
        SCOPED_TRACE(dt);
        PlayerSide p = Build();
        Drag({100, 0}, 25, dt);
        EXPECT_NEAR(Yaw(p), 10, 0.01f);
        DestroyImmediate(p.rig);
        DestroyImmediate(p.hud);
    }
}

TEST_F(Look, TheFingerOnTheAreaKeepsTheLookWhenOtherFingersLift) {
    PlayerSide p = Build();
    auto* area = p.hud->GetComponentInChildren<FixedTouchField>();
    ASSERT_NE(area, nullptr);
    // Finger 0 holds fire, finger 1 looks.
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Settle();
    Vector2 at{500, 400};
    int look = InputInjector::FreeFingerId();
    ASSERT_EQ(look, 1);
    InputInjector::TouchBegin(look, at);
    Settle();
    ASSERT_EQ(area->PointerId, look);
    for (int i = 0; i < 5; i++) {
        at.x += 10;
        InputInjector::TouchMove(look, at);
        engine.Frame(kDt);
    }
    // The fire finger lifts: the look finger is now the first touch listed.
    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
    // A third finger taps the look area and lifts while the look finger stays down.
    int tap = InputInjector::FreeFingerId();
    InputInjector::TouchBegin(tap, {300, 300});
    engine.Frame(kDt);
    InputInjector::TouchEnd(tap);
    Settle();
    EXPECT_TRUE(area->Pressed);
    EXPECT_EQ(area->PointerId, look);
    for (int i = 0; i < 5; i++) {
        at.x += 10;
        InputInjector::TouchMove(look, at);
        engine.Frame(kDt);
    }
    InputInjector::TouchEnd(look);
    Settle();
    EXPECT_NEAR(Yaw(p), 10, 0.01f) << "100 pixels of the look finger, nothing from the others";
    EXPECT_FALSE(area->Pressed);
    EXPECT_EQ(area->PointerId, -1);
}

TEST_F(Look, ReviveRestoresHealthAndHidesTheGameOverObject) {
    PlayerSide p = Build();
    GameObject* hudObject = GameObject::Create("KitHud");
    auto* hud = hudObject->AddComponent<fps::Hud>();
    GameObject* over = GameObject::Create("GameOver");
    hud->gameOverObject = over;
    p.health->maxHealth = 140;
    p.health->currentHealth = 10;
    p.health->Damage(20);
    Frames(2);
    ASSERT_TRUE(p.events->IsActive(fps::Activity::Dead));
    ASSERT_TRUE(over->activeSelf());
    ASSERT_FALSE(p.input->allowGameplayInput);

    p.movement->m_isRevive = true;
    Frames(1);
    EXPECT_FALSE(p.movement->m_isRevive) << "one revive per request";
    EXPECT_EQ(p.health->currentHealth, 140);
    EXPECT_FALSE(over->activeSelf());
    EXPECT_FALSE(p.events->IsActive(fps::Activity::Dead));
    EXPECT_TRUE(p.input->allowGameplayInput);
    EXPECT_TRUE(p.input->StartActivity(fps::Activity::Attack)) << "the player fights on";
}

}  // namespace
}  // namespace bw::test
