// The test drive drawn as a player sees it: Tab to the tank's own camera, R for the gunner's
// inset, a few seconds down the course. The inset's sight darkens the inset's corners while
// the world shows around it. With BULWARK_TRACK_SHOTS=<folder> the frame is kept there as
// vehicle_track.png (docs/ holds one).
#include "app/systems.h"
#include "engine/render/gl_context.h"
#include "game/vehicle_kit/body/tank_health_ui.h"
#include "game/vehicle_kit/combat/camera_distance.h"
#include "game/vehicle_kit/combat/gun_camera.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace bw::app {
namespace {

namespace fs = std::filesystem;
using namespace Ferrowin::AVK;

TEST(VehicleTrackView, TheTanksOwnCameraWithTheGunnersInset) {
    Settings::OpenInMemory();
    InputInjector::Clear();
    {
        Engine engine;
        if (!test::InstallOffscreenRenderer(engine, 1280, 720))
            GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
        InstallGameSystems(engine, AudioOutput::Silent);
        std::string error;
        ASSERT_TRUE(SceneManager::LoadScene("VehicleTrack", &error)) << error;
        for (int i = 0; i < 20; ++i) engine.Frame(1.0f / 60);
        InputInjector::KeyPress("tab");
        InputInjector::KeyPress("r");
        InputInjector::KeyDown("w");
        for (int i = 0; i < 150; ++i) engine.Frame(1.0f / 60);
        InputInjector::KeyUp("w");
        for (int i = 0; i < 10; ++i) engine.Frame(1.0f / 60);

        GameObject* tank = GameObject::Find("Medium_Tank");
        ASSERT_TRUE(tank);
        auto* main = tank->GetComponentInChildren<Camera_Distance_CS>();
        auto* gun = tank->GetComponentInChildren<Gun_Camera_CS>();
        ASSERT_TRUE(main && gun);
        EXPECT_EQ(Camera::main(), main->Main_Camera());
        EXPECT_EQ(gun->Mode(), 1);
        EXPECT_TRUE(gun->Gun_Camera()->enabled());
        // The driven tank's own health bar would fill the chase view: it is not drawn from there.
        auto* health = tank->GetComponentInParent<TankHealthUI>();
        ASSERT_TRUE(health && health->m_healthImage);
        EXPECT_FALSE(health->m_healthImage->gameObject().activeInHierarchy());

        fs::path png = fs::temp_directory_path() / ("bulwark-track-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(Rendering::SaveScreenshot(png.string(), &error)) << error;
        if (const char* dir = std::getenv("BULWARK_TRACK_SHOTS"); dir && *dir) {
            fs::create_directories(dir);
            fs::copy_file(png, fs::path(dir) / "vehicle_track.png", fs::copy_options::overwrite_existing);
        }
        test::Image shot;
        const bool loaded = test::LoadPng(png.string(), shot);
        fs::remove(png);
        ASSERT_TRUE(loaded);
        // Brightness at a pixel, rows counted from the bottom as the screen counts them.
        const auto at = [&](float fx, float fy) {
            const Color c = shot.At(int(fx * float(shot.width)), shot.height - 1 - int(fy * float(shot.height)));
            return (c.r + c.g + c.b) / 3;
        };
        // The inset fills the bottom-left 0.4 x 0.4; the sight shrinks into it and its lens
        // leaves the inset's corners dark.
        EXPECT_LT(at(0.01f, 0.39f), 0.2f) << "inset, top-left corner";
        EXPECT_LT(at(0.39f, 0.39f), 0.2f) << "inset, top-right corner";
        EXPECT_LT(at(0.01f, 0.01f), 0.2f) << "inset, bottom-left corner";
        EXPECT_GT(at(0.2f, 0.25f), 0.15f) << "the gunner's view through the lens";
        EXPECT_GT(at(0.7f, 0.6f), 0.15f) << "the world around the inset";
    }
    Settings::Close();
}

}  // namespace
}  // namespace bw::app
