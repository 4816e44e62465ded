// The camera ray of the player rig while the player fires: blood from the pool on soldiers,
// small-arms damage on tank parts counted once per tank, nothing on an empty magazine, on a
// released fire button or on a "Tank" collider that is not a tank part.
#include "battle_fixture.h"
#include "tank_part_stand_in.h"

#include "game/combat/check_ray_camera.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/object_polling.h"
#include "platform/physics.h"

#include <vector>

namespace bw::test {

/// Counts the destroyed-look requests a tank's body receives.
class DestroyedLook : public Behaviour {
public:
    int calls = 0;
    void SetMaterial() { calls++; }
};
REGISTER_COMPONENT(DestroyedLook, Operations(SetMaterial));

namespace {

// Puts the built player in front of a target and a spawner whose counters the tests read. The look
// field follows the latest Target call, so counts for one target must be checked before the next
// is made.
class CameraRay : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        side = Build();
        GameObject* s = GameObject::Create("Spawner");
        spawn = s->AddComponent<EnemySpawn>();
        spawn->m_int_number_AI = 3;
        spawn->numberTankInLevel = 1;
    }
    void TearDown() override {
        // The time scale is global, so it goes back to 1 here for the tests that follow.
        Time::SetTimeScale(1);
        BattleTest::TearDown();
    }

    /// A box 10 m ahead, under the crosshair, as the child of a tank-like root whose first
    /// child is the body.
    GameObject* Target(const char* tag) {
        GameObject* root = GameObject::Create("TankRoot");
        GameObject* body = GameObject::Create("Body", &root->transform());
        look = body->AddComponent<DestroyedLook>();
        GameObject* armour = GameObject::Create("Armour", &body->transform());
        armour->SetTag(tag);
        armour->transform().SetPosition({0, 1.6f, 10});
        // With a depth of 0.5 centred at z 10, the front face is at 9.75, which is where the blood
        // test expects its hits.
        armour->AddComponent<BoxCollider>()->size = {4, 4, 0.5f};
        return armour;
    }
    // Presses fire through the HUD's handler and leaves it held. Repeated calls therefore carry on
    // the same attack until Stop_Attack.
    void Fire(int frames) {
        side.controls->OnClick_Button_Fire();
        Frames(frames);
    }

    PlayerSide side;
    EnemySpawn* spawn = nullptr;
    DestroyedLook* look = nullptr;
};

TEST_F(CameraRay, TankPartLoses15000PerFrameAndIsCountedOnce) {
    struct Case {
        float timeScale;
        int enemies;
        bool waveEnds;
    };
    // With three enemies, two remain and the wave goes on. With one, the count reaches 0 and the
    // wave ends, but the same count at time scale 0.05 leaves endWay false.
    for (const Case& c : {Case{1, 3, false}, Case{1, 1, true}, Case{0.05f, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "time scale " << c.timeScale << ", enemies " << c.enemies);
        Time::SetTimeScale(c.timeScale);
        spawn->m_int_number_AI = c.enemies;
        spawn->numberTankInLevel = 1;
        spawn->endWay = false;
        auto* part = Target("Tank")->AddComponent<RecordingTankPart>();
        // At 15000 a frame the health goes 30000, 15000, 0, -15000, so the third frame is the
        // first to bring it below zero.
        part->health = 30000;
        Fire(1);
        EXPECT_EQ(part->health, 15000);
        // The energy the part records, 20000, is a separate amount from the 15000 taken off its
        // health.
        EXPECT_EQ(part->hits, std::vector<float>{20000});
        Fire(1);
        EXPECT_EQ(part->health, 0) << "0 is not below 0: not yet counted";
        EXPECT_EQ(spawn->numberTankInLevel, 1);
        Fire(1);
        EXPECT_EQ(part->health, -15000);
        EXPECT_TRUE(part->dead) << "the same frame's Breaker marks the tank dead";
        EXPECT_EQ(look->calls, 1);
        EXPECT_EQ(spawn->numberTankInLevel, 0);
        EXPECT_EQ(spawn->m_int_number_AI, c.enemies - 1);
        EXPECT_EQ(spawn->endWay, c.waveEnds);
        // Fire is still held, so these five frames would show a second count or another hit if the
        // wreck still took damage.
        Fire(5);
        EXPECT_EQ(part->health, -15000) << "a wreck is left alone";
        EXPECT_EQ(part->hits.size(), 3u);
        EXPECT_EQ(look->calls, 1);
        EXPECT_EQ(spawn->m_int_number_AI, c.enemies - 1);
        side.controls->Stop_Attack();
        // Removes the whole tank, not just the armour, so that it cannot block the ray to the next
        // case's box, which stands in the same place.
        DestroyImmediate(&part->transform().root()->gameObject());
        Time::SetTimeScale(1);
        Frames(1);
    }
}

TEST_F(CameraRay, NoDamageOnAnEmptyMagazineOrAReleasedButton) {
    auto* part = Target("Tank")->AddComponent<RecordingTankPart>();
    fps::WeaponShooter* gun = side.events->CurrentShooter();
    ASSERT_NE(gun, nullptr);
    gun->spareRounds = 0;  // nothing to reload with
    gun->SetAmmoCount(0);
    Fire(10);
    // The attack is active even with no rounds, so the unchanged health comes from the empty
    // magazine and not from a press that failed to register.
    EXPECT_TRUE(side.events->IsActive(fps::Activity::Attack));
    EXPECT_EQ(part->health, 2000000) << "an empty gun does nothing";

    gun->spareRounds = -1;
    gun->SetAmmoCount(gun->capacity());
    Fire(2);
    EXPECT_EQ(part->health, 2000000 - 2 * 15000);
    side.controls->Stop_Attack();
    Frames(10);
    EXPECT_EQ(part->health, 2000000 - 2 * 15000) << "releasing fire stops the damage at once";
}

TEST_F(CameraRay, TankTaggedColliderWithoutAPartIsIgnored) {
    // No tank part is added here, so the tag is all that the ray has to go on. Ten frames must
    // leave the look and both counters untouched.
    Target("Tank");
    Fire(10);
    EXPECT_EQ(look->calls, 0);
    EXPECT_EQ(spawn->numberTankInLevel, 1);
    EXPECT_EQ(spawn->m_int_number_AI, 3);
    EXPECT_FALSE(spawn->endWay);
}

TEST_F(CameraRay, SoldierUnderTheCrosshairGetsPooledBloodForThreeSeconds) {
    GameObject* poolObject = GameObject::Create("Pool");
    auto* pool = poolObject->AddComponent<ObjectPolling>();
    Frames(1);  // the pool's Start builds its (empty) list
    std::vector<GameObject*> blood;
    // Four objects for three frames of fire: the spare one shows that exactly one is taken per
    // frame, not simply all there are.
    for (int i = 0; i < 4; i++) {
        GameObject* b = GameObject::Create("Blood", &poolObject->transform());
        b->SetTag("Blood");
        b->SetActive(false);
        pool->pooledObjects.emplace_back(b);
        blood.push_back(b);
    }
    GameObject* soldier = Target("AI");
    auto* part = soldier->AddComponent<RecordingTankPart>();

    // The first blood appears in the frame about to run, one step later than the current time.
    float firstBlood = Time::time() + kDt;
    Fire(3);
    side.controls->Stop_Attack();
    int active = 0;
    for (GameObject* b : blood)
        if (b->activeSelf()) {
            active++;
            EXPECT_NEAR(b->transform().position().z, 9.75f, 0.01f) << "at the hit point on the front face";
        }
    EXPECT_EQ(active, 3) << "one per frame of sustained aim";
    EXPECT_EQ(part->health, 2000000) << "soldiers are not damaged by the ray";
    engine.RunUntil([&] { return !blood[0]->activeSelf(); }, 5);
    EXPECT_NEAR(Time::time() - firstBlood, 3, 2 * kDt);
    // The second and third effects were taken out one and two frames after the first, so five
    // frames are enough for both to expire.
    Frames(5);
    for (GameObject* b : blood) EXPECT_FALSE(b->activeSelf()) << "each goes back to the pool after 3 s";
}

}  // namespace
}  // namespace bw::test
