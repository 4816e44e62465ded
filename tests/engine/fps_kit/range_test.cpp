// The firing-range sandbox: the data rig driven through injected input against scene targets.
#include "rig.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace bw::fps::test {
namespace {

class Range : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Input is installed before the scene is loaded, so it is in place when the player's
        // components start.
        InstallInput(engine);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneFile("scenes/fps_range.json", &err)) << err;
        player = GameObject::Find("Player")->GetComponent<PlayerEventHandler>();
        ASSERT_TRUE(player);
        // The player's input has to read devices, or the injected buttons would not reach it.
        player->GetComponent<PlayerInput>()->readDevices = true;
        // One frame lets the player set up its weapon cycle, so the tests begin with a weapon in
        // hand.
        Frames(1);
    }
    PlayerEventHandler* player = nullptr;
};

TEST_F(Range, HeldFireButtonClearsTheLineOfTargets) {
    // These are handles, not plain pointers: they turn false when the target is destroyed, and the
    // waits below poll for exactly that.
    ObjectRef near = GameObject::Find("TargetNear");
    ObjectRef far = GameObject::Find("TargetFar");
    WeaponShooter* rifle = player->CurrentShooter();
    ASSERT_TRUE(rifle);
    EXPECT_EQ(player->CurrentWeapon()->number, 1) << "the cycle's first weapon";

    InputInjector::ButtonDown("Fire1");
    ASSERT_TRUE(engine.RunUntil([&] { return !near; }, 2));
    // The count is exact because the wait ends on the frame in which the near target goes: 30 / 10
    // = 3 shots.
    EXPECT_EQ(rifle->shotsFired(), 3) << "30 health, 10 a bullet, every bullet on target";
    EXPECT_TRUE(GameObject::Find("DeathMark(Clone)")) << "its death object";
    ASSERT_TRUE(engine.RunUntil([&] { return !far; }, 3));
    EXPECT_GE(rifle->shotsFired(), 6);

    InputInjector::ButtonUp("Fire1");
    // The release is read in a frame, so the shots are counted only after two of them. From then
    // on the number must not change.
    Frames(2);
    int fired = rifle->shotsFired();
    EXPECT_FALSE(player->IsActive(Activity::Attack));
    Frames(30);
    EXPECT_EQ(rifle->shotsFired(), fired) << "releasing the button stops the fire";
    auto* ammo = GameObject::Find("Canvas/Ammo")->GetComponent<Text>();
    // The display shows what is left in a magazine of 30, which holds as long as no reload has
    // taken place.
    EXPECT_EQ(ammo->text, std::to_string(30 - fired));
}

TEST_F(Range, BlastPushesTheBarrel) {
    GameObject* barrel = GameObject::Find("Barrels/Barrel");
    Frames(30);  // settle on the ground
    Vector3 before = barrel->transform().position();
    // Activating the object is what sets off the blast, so the barrel's resting position has to be
    // taken before this line.
    GameObject::Find("Barrels")->transform().Find("Blast")->gameObject().SetActive(true);
    Frames(30);
    EXPECT_GT(barrel->transform().position().z - before.z, 0.05f) << "away from the blast behind it";
}

}  // namespace
}  // namespace bw::fps::test
