// A tank's shot seen from the player's post: the muzzle fire at the tank and the burst of
// its shell by the player change what the player's view shows. With BULWARK_TANK_SHOTS=<folder>
// the frames before the shot, at the muzzle and at the burst are kept there.
#include "app/systems.h"
#include "engine/render/gl_context.h"
#include "game/combat/character_movement.h"
#include "game/vehicle_kit/combat/bullet_control.h"
#include "game/vehicle_kit/combat/cannon_fire.h"
#include "platform/fps_kit.h"
#include "platform/loop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace bw::app {
namespace {

namespace fs = std::filesystem;
using namespace Ferrowin::AVK;

using Frame = test::Image;

Frame Grab(const char* name) {
    Frame f;
    fs::path png = fs::temp_directory_path() / ("bulwark-tankfire-" + std::to_string(::getpid()) + ".png");
    std::string error;
    EXPECT_TRUE(Rendering::SaveScreenshot(png.string(), &error)) << error;
    if (const char* dir = std::getenv("BULWARK_TANK_SHOTS"); dir && *dir) {
        fs::create_directories(dir);
        fs::copy_file(png, fs::path(dir) / name, fs::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(test::LoadPng(png.string(), f));
    fs::remove(png);
    return f;
}

/// Share of pixels whose brightness moved by more than a tenth between two frames.
float Changed(const Frame& a, const Frame& b) {
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        const int da = a.rgba[i] + a.rgba[i + 1] + a.rgba[i + 2], db = b.rgba[i] + b.rgba[i + 1] + b.rgba[i + 2];
        n += std::abs(da - db) > 3 * 25;
    }
    return float(n) / float(a.rgba.size() / 4);
}

TEST(TankFireView, TheMuzzleFireAndTheBurstShowInThePlayersView) {
    Settings::OpenInMemory();
    {
        Engine engine;
        if (!test::InstallOffscreenRenderer(engine, 640, 360))
            GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
        InstallGameSystems(engine, AudioOutput::Silent);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        for (int i = 0; i < 10; ++i) engine.Frame(1.0f / 60);
        Camera* view = Camera::main();
        ASSERT_TRUE(view);
        // A tank on the square ahead of the player's view, its gun on the player (off the
        // memorial in the square's middle).
        const Vector3 eye = view->transform().position();
        Vector3 ahead = view->transform().forward();
        ahead.y = 0;
        const Vector3 at = eye + Quaternion::Euler(0, 20, 0) * ahead.normalized() * 40 + Vector3{0, 1 - eye.y, 0};
        TemplateRef t = TemplateRef::Load("templates/tanks/medium_tank.json");
        ASSERT_TRUE(t);
        GameObject* tank = t.Instantiate(at, Quaternion::LookRotation(eye - at));
        Destroy(&tank->transform().Find("MainBody/AI_Object")->gameObject());
        if (auto* h = CharacterMovement::m_characterMovement->m_playerDamageHandler.get()) h->maxHealth = h->currentHealth = 1e6f;
        for (int i = 0; i < 60 * 6; ++i) engine.Frame(1.0f / 60);
        const Frame before = Grab("tank_before.png");
        auto* fire = tank->GetComponentInChildren<Cannon_Fire_CS>();
        ASSERT_TRUE(fire);
        fire->Fire();
        engine.Frame(1.0f / 60);
        engine.Frame(1.0f / 60);
        const Frame muzzle = Grab("tank_muzzle.png");
        // On to the burst: the frame after the shell came down.
        bool landed = false;
        for (int i = 0; i < 60 && !landed; ++i) {
            engine.Frame(1.0f / 60);
            for (Bullet_Control_CS* s : GameObject::FindObjectsOfType<Bullet_Control_CS>()) landed |= !s->Is_Living();
        }
        ASSERT_TRUE(landed);
        // The smoke takes a moment to rise into the view from the player's feet.
        for (int i = 0; i < 30; ++i) engine.Frame(1.0f / 60);
        const Frame burst = Grab("tank_burst.png");
        EXPECT_GT(Changed(before, muzzle), 0.002f) << "the muzzle fire shows at the tank";
        EXPECT_GT(Changed(before, burst), 0.05f) << "the burst by the player fills part of the view";
    }
    Settings::Close();
}

}  // namespace
}  // namespace bw::app
