// The kit's camera rig on a small hand-built tank: the main camera's zoom and view switch, the
// gun camera's modes with their viewport, tag, listener and sight, the remote camera's posts,
// and who hears for the player as the current tank changes.
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/camera_distance.h"
#include "game/vehicle_kit/combat/gun_camera.h"
#include "game/vehicle_kit/combat/look_at_point.h"
#include "game/vehicle_kit/combat/rc_camera.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw::test {
namespace {

using namespace Ferrowin::AVK;

/// Records the view switches the main camera sends its parent, with the frame they came in.
class View_Recorder : public Behaviour {
public:
    std::vector<std::pair<int, bool>> calls;
    void Switch_View(bool thirdPerson) { calls.emplace_back(Time::frameCount(), thirdPerson); }
};
REGISTER_COMPONENT(View_Recorder, Operations(Switch_View));

struct Rig {
    GameObject* top = nullptr;
    GameObject* body = nullptr;
    Look_At_Point_CS* point = nullptr;
    Camera_Distance_CS* main = nullptr;
    Gun_Camera_CS* gun = nullptr;
};

class Cameras : public ::testing::Test {
protected:
    Engine engine;
    Game_Controller_CS* controller = nullptr;
    Image* reticle = nullptr;

    Cameras() {
        InstallPhysics(engine);
        InstallInput(engine);
        InstallRenderer(engine, RenderMode::Headless);
        InstallUi(engine);
        controller = GameObject::Create("GameController")->AddComponent<Game_Controller_CS>();
        GameObject* canvas = GameObject::Create("HUD");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        GameObject* sight = GameObject::Create("Reticle", &canvas->transform());
        auto* rt = sight->AddComponent<RectTransform>();
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
        reticle = sight->AddComponent<Image>();
        reticle->sprite = "crosshair";
    }
    ~Cameras() override { InputInjector::Clear(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
    }

    /// A tank top with a body, a turret base, the look-at point and main camera on it (the
    /// camera `distance` metres behind the point) and a gun camera; input type 0.
    Rig Tank(int id, const Vector3& at, float distance = 10) {
        Rig r;
        r.top = GameObject::Create("Tank_" + std::to_string(id));
        r.top->transform().SetPosition(at);
        auto* identity = r.top->AddComponent<Tank_ID_Control_CS>();
        identity->Tank_ID = id;
        identity->Input_Type = 0;
        identity->Marker_Name = "";
        r.body = GameObject::Create("MainBody", &r.top->transform());
        r.body->AddComponent<Rigidbody>()->isKinematic = true;
        GameObject* turret = GameObject::Create("Turret_Base", &r.body->transform());
        GameObject* point = GameObject::Create("Look_At_Point", &turret->transform());
        point->transform().SetLocalPosition({0, 3, 0});
        point->transform().SetLocalEulerAngles({0, 90, 0});
        GameObject* cam = GameObject::Create("Main_Camera", &point->transform());
        cam->transform().SetLocalPosition({distance, 0, 0});
        r.main = cam->AddComponent<Camera_Distance_CS>();
        r.point = point->AddComponent<Look_At_Point_CS>();
        GameObject* gun = GameObject::Create("Gun_Camera", &turret->transform());
        gun->transform().SetLocalPosition({0, 1.5f, 1});
        r.gun = gun->AddComponent<Gun_Camera_CS>();
        return r;
    }

    RC_Camera_CS* Remote(GameObject* pack = nullptr) {
        GameObject* o = GameObject::Create("RC_Camera");
        auto* rc = o->AddComponent<RC_Camera_CS>();
        rc->Position_Pack = pack;
        return rc;
    }

    static float Distance(const Rig& r) {
        return Vector3::Distance(r.main->transform().position(), r.point->transform().position());
    }
};

TEST_F(Cameras, PullingInSwitchesToFirstPersonAtMinDistanceAndOutComesBackThreeMetresFurther) {
    Rig r = Tank(1, {0, 0, 0}, 2);
    auto* views = r.point->gameObject().AddComponent<View_Recorder>();
    Frames(2);
    ASSERT_TRUE(r.main->Is_Current());
    ASSERT_EQ(Camera::main(), r.main->Main_Camera());
    EXPECT_NEAR(Distance(r), 2, 1e-4f);
    EXPECT_FLOAT_EQ(r.main->Main_Camera()->fieldOfView, 30);

    InputInjector::KeyDown("e");
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        Frames(1);
        seen.push_back(Distance(r));
    }
    InputInjector::KeyUp("e");
    EXPECT_NEAR(seen[0], 1.5f, 1e-4f);
    EXPECT_NEAR(seen[1], 1.0f, 1e-4f);
    // At 1 m (not farther than Min_Distance) the third step switches view instead of moving.
    EXPECT_NEAR(seen[2], 0, 1e-4f);
    EXPECT_FALSE(r.main->Is_TPV());
    EXPECT_FALSE(r.point->Is_Third_Person_View());
    EXPECT_FLOAT_EQ(r.main->Main_Camera()->fieldOfView, 50);
    ASSERT_EQ(views->calls.size(), 1u);
    EXPECT_FALSE(views->calls[0].second);
    const int switchedIn = views->calls[0].first;
    // Held further in, nothing more happens.
    InputInjector::KeyDown("e");
    Frames(3);
    InputInjector::KeyUp("e");
    EXPECT_EQ(views->calls.size(), 1u);

    // One step out: 0.5 m and the 3 m jump back into third-person view.
    InputInjector::KeyDown("q");
    Frames(1);
    InputInjector::KeyUp("q");
    Frames(1);
    ASSERT_EQ(views->calls.size(), 2u);
    EXPECT_TRUE(views->calls[1].second);
    EXPECT_GT(views->calls[1].first, switchedIn);
    EXPECT_TRUE(r.main->Is_TPV());
    EXPECT_TRUE(r.point->Is_Third_Person_View());
    EXPECT_FLOAT_EQ(r.main->Main_Camera()->fieldOfView, 30);
    // The point went back to its third-person pivot, and the camera sits 3.5 m from it.
    EXPECT_NEAR(Distance(r), 3.5f, 1e-3f);
}

TEST_F(Cameras, OutStopsAtMaxDistance) {
    Rig r = Tank(1, {0, 0, 0}, 29);
    Frames(2);
    InputInjector::KeyDown("q");
    Frames(10);
    InputInjector::KeyUp("q");
    EXPECT_NEAR(Distance(r), 30, 1e-3f);
}

TEST_F(Cameras, AScrollStepWithTheRightButtonMovesThreeMetresInSixFrames) {
    Rig r = Tank(1, {0, 0, 0}, 10);
    r.top->GetComponent<Tank_ID_Control_CS>()->Input_Type = 4;
    Frames(2);
    InputInjector::MouseButtonDown(1);
    InputInjector::MouseScroll({0, 1});
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        Frames(1);
        seen.push_back(Distance(r));
    }
    InputInjector::MouseButtonUp(1);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(seen[size_t(i)], 10 - 0.5f * float(i + 1), 1e-3f) << "frame " << i;
    EXPECT_NEAR(seen[6], 7, 1e-3f) << "the travel ends after 3 m";
    EXPECT_NEAR(seen[7], 7, 1e-3f);
}

TEST_F(Cameras, TheLookAtPointTurnsWithTheLookKeysInThirdPersonView) {
    Rig r = Tank(1, {0, 0, 0});
    Frames(2);
    const float y0 = r.point->Ang_Y();
    InputInjector::KeyDown("l");  // "Horizontal2" right
    Frames(20);
    InputInjector::KeyUp("l");
    EXPECT_GT(r.point->Ang_Y(), y0 + 5);
    EXPECT_NEAR(Mathf::DeltaAngle(r.point->transform().eulerAngles().y, r.point->Ang_Y()), 0, 0.01f);
    // The camera still faces the point.
    const Vector3 toPoint = (r.point->transform().position() - r.main->transform().position()).normalized();
    EXPECT_GT(Vector3::Dot(r.main->transform().forward(), toPoint), 0.999f);
}

// Which camera shows the world, carries "MainCamera" and hears for the player, for each gun
// camera mode with the remote camera off and on.
TEST_F(Cameras, GunCameraModesTable) {
    Rig r = Tank(1, {0, 0, 0});
    RC_Camera_CS* rc = Remote();
    Frames(2);
    ASSERT_EQ(rc->Target(), r.body);
    Camera* mainCam = r.main->Main_Camera();
    Camera* gunCam = r.gun->Gun_Camera();
    Camera* rcCam = rc->Rc_Camera();
    rc->Toggle();  // the remote camera starts on: off for the first rows
    struct Row {
        bool rcOn;
        int mode;
        Camera* shows;  // the camera tagged "MainCamera" and enabled
        bool gunOn;
        Rect gunRect;
        bool sight;
    };
    const Row rows[] = {
        {false, 0, mainCam, false, {0, 0, 1, 1}, false},
        {false, 1, mainCam, true, {0, 0, 0.4f, 0.4f}, true},
        {false, 2, gunCam, true, {0, 0, 1, 1}, true},
        {true, 0, rcCam, false, {0, 0, 1, 1}, false},
        {true, 1, rcCam, true, {0, 0, 0.4f, 0.4f}, true},
        {true, 2, gunCam, true, {0, 0, 1, 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("remote " + std::to_string(row.rcOn) + ", mode " + std::to_string(row.mode));
        if (rc->Is_Enabled() != row.rcOn) rc->Toggle();
        r.gun->Switch_Mode(row.mode);
        Frames(1);
        EXPECT_EQ(Camera::main(), row.shows);
        int tagged = 0;
        for (Camera* c : {mainCam, gunCam, rcCam}) tagged += c->enabled() && c->gameObject().CompareTag("MainCamera");
        EXPECT_EQ(tagged, 1) << "one camera carries the tag";
        EXPECT_EQ(AudioListener::current(), row.shows->GetComponent<AudioListener>()) << "it hears too";
        EXPECT_EQ(mainCam->enabled(), row.shows == mainCam);
        EXPECT_EQ(rcCam->enabled(), row.shows == rcCam);
        EXPECT_EQ(gunCam->enabled(), row.gunOn);
        if (row.gunOn) {
            EXPECT_EQ(gunCam->rect, CameraRect(row.gunRect));
        }
        EXPECT_EQ(reticle->enabled(), row.sight);
        EXPECT_EQ(r.main->Gun_Camera_Mode(), row.mode);
    }
}

TEST_F(Cameras, TheSightShrinksIntoTheInsetAndFillsTheScreenInFullView) {
    Rig r = Tank(1, {0, 0, 0});
    Frames(2);
    Ui::LayoutNow();
    r.gun->Switch_Mode(1);
    Frames(1);
    // The sight's centre sits at the inset's centre.
    const Vector2 c = reticle->rectTransform()->screenCenter();
    EXPECT_NEAR(c.x, 0.2f * float(Screen::width()), 1.0f);
    EXPECT_NEAR(c.y, 0.2f * float(Screen::height()), 1.0f);
    EXPECT_NEAR(reticle->transform().localScale().x, 0.4f, 1e-5f);
    r.gun->Switch_Mode(2);
    Frames(1);
    const Vector2 full = reticle->rectTransform()->screenCenter();
    EXPECT_NEAR(full.x, 0.5f * float(Screen::width()), 1.0f);
    EXPECT_NEAR(full.y, 0.5f * float(Screen::height()), 1.0f);
    EXPECT_NEAR(reticle->transform().localScale().x, 1, 1e-5f);
}

TEST_F(Cameras, KeyRCyclesTheGunCameraAndItsZoomAndTiltStayInRange) {
    Rig r = Tank(1, {0, 0, 0});
    Frames(2);
    for (int expected : {1, 2, 0, 1}) {
        InputInjector::KeyPress("r");
        Frames(2);
        EXPECT_EQ(r.gun->Mode(), expected);
    }
    Camera* gunCam = r.gun->Gun_Camera();
    gunCam->fieldOfView = 30;
    for (int i = 0; i < 200; ++i) r.gun->Zoom(1);
    EXPECT_FLOAT_EQ(gunCam->fieldOfView, 0.1f);
    for (int i = 0; i < 200; ++i) r.gun->Zoom(-1);
    EXPECT_FLOAT_EQ(gunCam->fieldOfView, 50);
    r.gun->Tilt(-30);
    EXPECT_FLOAT_EQ(r.gun->Angle_X(), 30);
    EXPECT_NEAR(Mathf::DeltaAngle(0, r.gun->transform().localEulerAngles().x), 30, 1e-3f) << "tilted down";
    r.gun->Tilt(-100);
    EXPECT_FLOAT_EQ(r.gun->Angle_X(), 90);
    r.gun->Tilt(500);
    EXPECT_FLOAT_EQ(r.gun->Angle_X(), 0);
    // Held F with the keys: W tilts up (never above level), S tilts down; D zooms in.
    InputInjector::KeyDown("f");
    InputInjector::KeyDown("s");
    Frames(20);
    InputInjector::KeyUp("s");
    EXPECT_NEAR(r.gun->Angle_X(), 0.05f * 20, 0.051f);
    const float before = gunCam->fieldOfView;
    InputInjector::KeyDown("d");
    Frames(3);
    InputInjector::KeyUp("d");
    InputInjector::KeyUp("f");
    EXPECT_LT(gunCam->fieldOfView, before);
}

// The current tank's rig alone is live; the others stay dark and deaf, and switching tanks
// hands the view and the listener over. No camera ever touches the master volume.
TEST_F(Cameras, OnlyTheCurrentTanksRigIsLiveAndAMutedGameStaysMuted) {
    AudioListener::SetVolume(0);
    Rig one = Tank(1, {0, 0, 0});
    Rig two = Tank(2, {20, 0, 0});
    Rig none = Tank(0, {-20, 0, 0});  // not operable: never current
    RC_Camera_CS* rc = Remote();
    Frames(2);
    EXPECT_EQ(Camera::main(), rc->Rc_Camera()) << "the remote camera is on from the start";
    rc->Toggle();
    Frames(1);
    EXPECT_EQ(Camera::main(), one.main->Main_Camera());
    EXPECT_EQ(AudioListener::current(), one.main->GetComponent<AudioListener>());
    one.gun->Switch_Mode(2);
    Frames(1);
    EXPECT_EQ(AudioListener::current(), one.gun->GetComponent<AudioListener>());
    for (const Rig* r : {&two, &none}) {
        EXPECT_FALSE(r->main->Main_Camera()->enabled());
        EXPECT_FALSE(r->gun->Gun_Camera()->enabled());
        EXPECT_FALSE(r->main->GetComponent<AudioListener>()->enabled());
    }
    controller->Select_Current_ID(2);
    Frames(1);
    EXPECT_EQ(rc->Target(), two.body);
    EXPECT_EQ(Camera::main(), two.main->Main_Camera());
    EXPECT_EQ(AudioListener::current(), two.main->GetComponent<AudioListener>());
    EXPECT_FALSE(one.main->Main_Camera()->enabled());
    EXPECT_FALSE(one.gun->Gun_Camera()->enabled());
    EXPECT_FALSE(reticle->enabled());
    // Tank 1 comes back in its full-screen gun view; Tab brings the remote camera back.
    controller->Select_Current_ID(1);
    Frames(1);
    EXPECT_EQ(Camera::main(), one.gun->Gun_Camera());
    EXPECT_TRUE(reticle->enabled());
    InputInjector::KeyPress("tab");
    Frames(2);
    EXPECT_TRUE(rc->Is_Enabled());
    EXPECT_EQ(Camera::main(), one.gun->Gun_Camera()) << "the full-screen gun view stays in front";
    one.gun->Switch_Mode(0);
    Frames(1);
    EXPECT_EQ(Camera::main(), rc->Rc_Camera());
    EXPECT_EQ(AudioListener::volume(), 0) << "still muted";
    for (const Rig* r : {&none}) EXPECT_FALSE(r->main->Main_Camera()->enabled());
    AudioListener::SetVolume(1);
}

// The turret breaks while the gunner's view fills the screen: the view goes back to the main
// camera, the sight goes, and the look-at point moves to the body so the view survives.
TEST_F(Cameras, ABrokenTurretGivesTheViewBackToTheMainCamera) {
    Rig r = Tank(1, {0, 0, 0});
    RC_Camera_CS* rc = Remote();
    Frames(2);
    rc->Toggle();
    r.gun->Switch_Mode(2);
    Frames(1);
    ASSERT_EQ(Camera::main(), r.gun->Gun_Camera());
    GameObject* base = r.point->transform().parent() ? &r.point->transform().parent()->gameObject() : nullptr;
    ASSERT_TRUE(base);
    ObjectRef gunObject(r.gun->gameObject());
    base->BroadcastMessage(Msg::TurretBroken_Linkage);
    Frames(1);
    EXPECT_FALSE(gunObject) << "the gun camera went with the turret";
    EXPECT_EQ(Camera::main(), r.main->Main_Camera());
    EXPECT_EQ(AudioListener::current(), r.main->GetComponent<AudioListener>());
    EXPECT_EQ(r.main->Gun_Camera_Mode(), 0);
    EXPECT_FALSE(reticle->enabled());
    EXPECT_EQ(r.point->transform().parent(), &r.body->transform());
    // The remote camera heard the mode too: switched back on, it shows again.
    rc->Toggle();
    Frames(1);
    EXPECT_EQ(Camera::main(), rc->Rc_Camera());
}

TEST_F(Cameras, TheRemoteCameraTakesTheNearestPostAndTheFirstOfEquals) {
    GameObject* pack = GameObject::Create("Posts");
    for (const Vector3& p : {Vector3{-10, 5, 0}, Vector3{10, 5, 0}, Vector3{0, 5, 60}}) {
        GameObject* post = GameObject::Create("Post", &pack->transform());
        post->transform().SetPosition(p);
    }
    Rig r = Tank(1, {0, 0, 0});
    RC_Camera_CS* rc = Remote(pack);
    Frames(2);
    ASSERT_EQ(rc->Cam_Positions().size(), 3u);
    EXPECT_EQ(rc->transform().position(), (Vector3{-10, 5, 0})) << "equally near: the first post";
    const auto faces = [&] {
        const Vector3 to = (r.body->transform().position() - rc->transform().position()).normalized();
        return Vector3::Dot(rc->transform().forward(), to);
    };
    EXPECT_GT(faces(), 0.999f);
    r.body->transform().SetPosition({4, 0, 10});
    Frames(1);
    EXPECT_EQ(rc->transform().position(), (Vector3{10, 5, 0}));
    r.body->transform().SetPosition({0, 0, 50});
    Frames(1);
    EXPECT_EQ(rc->transform().position(), (Vector3{0, 5, 60}));
    EXPECT_GT(faces(), 0.999f);
    // The tank goes: the camera keeps looking for the tank at the current ID.
    Destroy(r.top);
    Frames(2);
    EXPECT_EQ(rc->Target(), nullptr);
    Rig again = Tank(1, {0, 0, 30});
    Frames(2);
    EXPECT_EQ(rc->Target(), again.body);
}

TEST_F(Cameras, BadRigsAreReported) {
    LogCapture log;
    // A gun camera with no main camera in its tank removes itself.
    GameObject* lone = GameObject::Create("Lone_Gun");
    lone->AddComponent<Gun_Camera_CS>();
    Frames(1);
    EXPECT_EQ(lone->GetComponent<Gun_Camera_CS>(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Gun_Camera cannont find the 'Main Camera'."));
    // A missing sight is a warning; the gun camera works without it.
    Rig r = Tank(1, {0, 0, 0});
    GameObject* second = GameObject::Create("Gun_2", &r.body->transform());
    second->SetActive(false);
    auto* gun = second->AddComponent<Gun_Camera_CS>();
    gun->Reticle_Name = "Missing_Sight";
    second->SetActive(true);
    Frames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Missing_Sight cannot be found in the scene."));
    gun->Switch_Mode(2);
    Frames(1);
    EXPECT_EQ(Camera::main(), gun->Gun_Camera());
    // A remote camera without a battle controller removes its object.
    Destroy(controller->gameObject());
    Frames(1);
    RC_Camera_CS* rc = Remote();
    ObjectRef rcObject(rc->gameObject());
    Frames(2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "There is no 'Game_Controller' in the scene. (Armored Vehicle Kit)"));
    EXPECT_FALSE(rcObject);
}

}  // namespace
}  // namespace bw::test
