// The VehicleTrack test drive through the kit's own cameras and HUD, as a player meets it:
// the remote camera first, Tab to the tank's own view, the number keys hand the view (and
// the listener) to the next tank, every other tank carries a marker, the sentries' lines
// and the welcome message show, and Delete hides the HUD.
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai.h"
#include "game/vehicle_kit/combat/camera_distance.h"
#include "game/vehicle_kit/combat/rc_camera.h"
#include "game/vehicle_kit/combat/ui_pos_marker.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/scenes.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

class SandboxView : public ::testing::Test {
protected:
    Engine engine;

    void SetUp() override {
        InstallPhysics(engine);
        InstallInput(engine);
        InstallRenderer(engine, RenderMode::Headless);
        InstallUi(engine);
        std::string error;
        ASSERT_TRUE(SceneManager::LoadSceneFile("scenes/vehicle_track.json", &error)) << error;
    }
    void TearDown() override { InputInjector::Clear(); }
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) engine.Frame(1.0f / 60);
    }
    static Camera* MainCameraOf(const char* tank) {
        GameObject* t = GameObject::Find(tank);
        auto* rig = t ? t->GetComponentInChildren<Camera_Distance_CS>(true) : nullptr;
        return rig ? rig->Main_Camera() : nullptr;
    }
};

TEST_F(SandboxView, ThePlayerDrivesWithTheKitsCamerasAndHud) {
    Run(0.5f);
    auto* rc = GameObject::Find("RC_Camera")->GetComponent<RC_Camera_CS>();
    ASSERT_TRUE(rc);
    EXPECT_EQ(Camera::main(), rc->Rc_Camera()) << "the remote camera is on from the start";
    EXPECT_EQ(rc->Target(), &GameObject::Find("Medium_Tank")->transform().GetChild(0)->gameObject());
    InputInjector::KeyPress("tab");
    Run(0.1f);
    Camera* tankView = MainCameraOf("Medium_Tank");
    ASSERT_TRUE(tankView);
    EXPECT_EQ(Camera::main(), tankView);
    EXPECT_EQ(AudioListener::current(), tankView->GetComponent<AudioListener>());
    InputInjector::KeyPress("2");
    Run(0.1f);
    EXPECT_EQ(Camera::main(), MainCameraOf("Armoured_Car"));
    EXPECT_FALSE(tankView->enabled());

    // One marker per tank, none over the car the player now drives.
    std::vector<UI_PosMarker_Control_CS*> markers;
    for (Transform* c : GameObject::Find("HUD")->transform().children())
        if (auto* m = c->gameObject().GetComponent<UI_PosMarker_Control_CS>()) markers.push_back(m);
    EXPECT_EQ(markers.size(), 7u) << "five of the player's and two sentries";
    for (UI_PosMarker_Control_CS* m : markers) {
        const bool car = m->Tank().topScript->gameObject().name() == "Armoured_Car";
        EXPECT_EQ(m->GetComponent<Image>()->enabled(), !car) << m->Tank().topScript->gameObject().name();
    }
    EXPECT_EQ(GameObject::Find("State_1")->GetComponent<Text>()->text, "Sentry 1 = Search");
    EXPECT_EQ(GameObject::Find("State_2")->GetComponent<Text>()->text, "Sentry 2 = Search");
    Run(1.5f);
    Text* message = GameObject::Find("Message")->GetComponent<Text>();
    EXPECT_EQ(message->text, "Test drive: the sentries hold the far field");
    EXPECT_GT(message->color.a, 0.4f);

    Canvas* hud = GameObject::Find("HUD")->GetComponent<Canvas>();
    InputInjector::KeyPress("delete");
    Run(0.1f);
    EXPECT_FALSE(hud->enabled());
    InputInjector::KeyPress("delete");
    Run(0.1f);
    EXPECT_TRUE(hud->enabled());
}

// A sentry that sees the player's tank turns its line red: the state lines follow the real AI.
TEST_F(SandboxView, ASentryThatSeesATankShowsAttack) {
    Run(0.2f);
    GameObject* sentry = GameObject::Find("Sentry_1");
    ASSERT_TRUE(sentry);
    AI_CS* ai = sentry->GetComponentInChildren<AI_CS>();
    ASSERT_TRUE(ai);
    ai->Visibility_Radius = 1000;  // the whole field
    Text* line = GameObject::Find("State_1")->GetComponent<Text>();
    for (int i = 0; i < 8 * 60 && line->text != "Sentry 1 = Attack"; ++i) engine.Frame(1.0f / 60);
    EXPECT_EQ(line->text, "Sentry 1 = Attack");
    EXPECT_EQ(line->color, Color::red());
    EXPECT_EQ(GameObject::Find("State_2")->GetComponent<Text>()->text, "Sentry 2 = Search");
}

}  // namespace
}  // namespace bw::test
