// The VehicleTrack test drive as a player drives it: the scene loads, the medium tank follows
// the keys for a minute of game time, keys 1 and 2 hand the controls between the tank and the
// car, and the wall stands as loose blocks.
#include "game/vehicle_kit/body/drive_control.h"
#include "game/vehicle_kit/body/game_controller.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/scenes.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

class TestDrive : public ::testing::Test {
protected:
    Engine engine;
    GameObject* tank = nullptr;
    GameObject* car = nullptr;

    void SetUp() override {
        InstallPhysics(engine);
        InstallInput(engine);
        InstallRenderer(engine, RenderMode::Headless);
        std::string error;
        ASSERT_TRUE(SceneManager::LoadSceneFile("scenes/vehicle_track.json", &error)) << error;
        tank = GameObject::Find("Medium_Tank");
        car = GameObject::Find("Armoured_Car");
        ASSERT_TRUE(tank && car);
    }
    void TearDown() override { InputInjector::Clear(); }
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) engine.Frame(1.0f / 60);
    }
    static Rigidbody* Hull(GameObject* t) { return t->transform().GetChild(0)->gameObject().GetComponent<Rigidbody>(); }
    static Drive_Control_CS* Drive(GameObject* t) {
        return t->transform().GetChild(0)->gameObject().GetComponent<Drive_Control_CS>();
    }
    float Yaw() const { return Hull(tank)->transform().eulerAngles().y; }
    /// Holds `key` for `seconds`; the tank's yaw change meanwhile (degrees, positive right).
    float Turn(const char* key, float seconds) {
        float turned = 0, last = Yaw();
        InputInjector::KeyDown(key);
        for (int i = 0; i < int(seconds * 60); ++i) {
            engine.Frame(1.0f / 60);
            turned += Mathf::DeltaAngle(last, Yaw());
            last = Yaw();
        }
        InputInjector::KeyUp(key);
        return turned;
    }
    void Hold(const char* key, float seconds) {
        InputInjector::KeyDown(key);
        Run(seconds);
        InputInjector::KeyUp(key);
    }
};

TEST_F(TestDrive, TheTankGoesWhereItIsSteeredForAMinute) {
    Run(1);  // settle
    Rigidbody* hull = Hull(tank);
    const Vector3 start = hull->position();
    // Forward along the slalom.
    Hold("w", 8);
    Vector3 moved = hull->position() - start;
    EXPECT_GT(moved.z, 40);
    EXPECT_LT(std::fabs(moved.x), 2) << "straight ahead";
    // Forward and right: a right-hand turn.
    InputInjector::KeyDown("w");
    EXPECT_GT(Turn("d", 4), 30) << "turned right";
    // Straight on along the new heading.
    const Vector3 heading = hull->transform().forward();
    const Vector3 before = hull->position();
    Run(6);
    InputInjector::KeyUp("w");
    Vector3 leg = hull->position() - before;
    leg.y = 0;
    EXPECT_GT(leg.magnitude(), 20);
    EXPECT_GT(Vector3::Dot(leg.normalized(), Vector3{heading.x, 0, heading.z}.normalized()), 0.9f) << "along its heading";
    // Reverse, then a turn on the spot to the left.
    const Vector3 beforeReverse = hull->position();
    const Vector3 facing = hull->transform().forward();
    Hold("s", 5);
    EXPECT_LT(Vector3::Dot(hull->position() - beforeReverse, facing), -5) << "backs up";
    EXPECT_LT(Turn("a", 5), -60) << "pivots left";
    // Hands off: it stops and parks.
    Run(3);
    EXPECT_TRUE(Drive(tank)->Parking_Brake);
    const Vector3 parked = hull->position();

    // Key 2 hands the controls to the car; the tank stays parked.
    InputInjector::KeyPress("2");
    Run(0.1f);
    EXPECT_FALSE(Drive(tank)->Is_Current());
    EXPECT_TRUE(Drive(car)->Is_Current());
    const Vector3 carStart = Hull(car)->position();
    Hold("s", 6);  // backward, away from the course and the tank
    EXPECT_LT(Hull(car)->position().z - carStart.z, -10) << "the car drives";
    EXPECT_LT((hull->position() - parked).magnitude(), 0.1f) << "the tank did not";
    // And key 1 takes them back (once the keys' axis has settled back to 0).
    Run(1);
    InputInjector::KeyPress("1");
    Run(0.1f);
    EXPECT_TRUE(Drive(tank)->Is_Current());
    EXPECT_FALSE(Drive(car)->Is_Current());
    Run(15);  // the rest of the minute, hands off
    EXPECT_LT((hull->position() - parked).magnitude(), 0.1f);
}

TEST_F(TestDrive, KeyIStepsTheCurrentTanksInputTypeAndTheHelpSaysWhichIsActive) {
    Run(0.2f);
    Text* help = GameObject::Find("Help")->GetComponent<Text>();
    ASSERT_TRUE(help);
    const auto shows = [&](int type) { return help->text.rfind("Input " + std::to_string(type) + ",", 0) == 0; };
    EXPECT_TRUE(shows(0)) << help->text;
    EXPECT_NE(help->text.find("Key I"), std::string::npos) << "says how to change it";
    for (int expected : {1, 2, 3, 4, 5, 0}) {
        InputInjector::KeyPress("i");
        Run(0.1f);
        EXPECT_EQ(Drive(tank)->Input_Type(), expected);
        EXPECT_TRUE(shows(expected)) << help->text;
        EXPECT_TRUE(Drive(tank)->Is_Current());
    }
    EXPECT_EQ(Drive(car)->Input_Type(), 0) << "only the current tank changes";
    // With the car current the key steps the car, and the text follows the car.
    InputInjector::KeyPress("2");
    Run(0.1f);
    InputInjector::KeyPress("i");
    Run(0.1f);
    EXPECT_EQ(Drive(car)->Input_Type(), 1);
    EXPECT_TRUE(Drive(car)->Is_Current());
    EXPECT_EQ(Drive(tank)->Input_Type(), 0);
    EXPECT_TRUE(shows(1)) << help->text;
    InputInjector::KeyPress("1");
    Run(0.1f);
    EXPECT_TRUE(shows(0)) << help->text;
}

TEST_F(TestDrive, TheWallStandsAsLooseBlocks) {
    Run(0.5f);
    GameObject* wall = GameObject::Find("Wall");
    ASSERT_TRUE(wall);
    int blocks = 0;
    for (Transform* b : wall->transform().children()) {
        EXPECT_EQ(b->gameObject().name(), "Block(Work)");
        ASSERT_TRUE(b->gameObject().GetComponent<Rigidbody>());
        ++blocks;
    }
    EXPECT_EQ(blocks, 32);
    Run(3);
    for (Transform* b : wall->transform().children())
        EXPECT_LT(b->gameObject().GetComponent<Rigidbody>()->velocity().magnitude(), 0.05f) << "the wall stands";
}

}  // namespace
}  // namespace bw::test
