// The player's special weapons drawn for real in the city battle (a GLES context through
// SDL's offscreen driver): a rocket in flight with its smoke, the sniper scope's view, and the
// bought support turret firing on the wave. With BULWARK_COMBAT_SHOTS=<folder> the frames are
// kept there as rocket.png, scope.png and turret.png.
#include "app/systems.h"
#include "game/combat/bazooka.h"
#include "game/combat/support_turret.h"
#include "game/progression/object_polling.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>

namespace bw::test {
namespace {

namespace fs = std::filesystem;
// Repeats the battle fixture's step, because this file does not include that header. Including
// both would make the name ambiguous.
constexpr float kDt = 1.0f / 60;

// A picture read back from disk: four bytes per pixel, row by row from the top. It stays empty
// when reading fails, and Brightness then returns 0.
struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    /// Mean brightness (0..1) of a rectangle given in fractions of the frame (0 = top left).
    float Brightness(float x0, float y0, float x1, float y1) const {
        // Takes every second pixel in both directions and ignores alpha. In a 100 by 50 frame, the
        // area 0 to 0.12 by 0 to 0.2 gives 6 columns times 5 rows, or 30 samples. The right and
        // bottom edges are excluded, so 1 never reads past the last pixel.
        double sum = 0;
        int n = 0;
        for (int y = int(y0 * float(height)); y < int(y1 * float(height)); y += 2)
            for (int x = int(x0 * float(width)); x < int(x1 * float(width)); x += 2, ++n) {
                const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                sum += (p[0] + p[1] + p[2]) / (3 * 255.0);
            }
        return n ? float(sum / n) : 0;
    }
};

// Runs the full game systems on the City scene and judges the result by the pixels drawn. Each
// test calls Load first and skips itself when that returns false.
class CombatView : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        SeedGlobalRandom(3);
        // The mode returned can differ from the one asked for. It is kept so that Load can tell
        // whether there is anything to draw with.
        mode = InstallRenderer(engine, RenderMode::Offscreen);
        app::InstallGameSystems(engine, app::AudioOutput::Silent);
        InputInjector::Clear();
    }
    void TearDown() override {
        InputInjector::Clear();
        Settings::Close();
    }
    bool Load() {
        if (mode != RenderMode::Offscreen) return false;
        EXPECT_TRUE(SceneManager::LoadScene("City"));
        // A few frames let the scene's objects start before a test looks for them.
        engine.Run(5, kDt);
        return true;
    }
    void Click(const char* path) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test
        // carries on after a missed click.
        ASSERT_TRUE(InputInjector::ClickUi(path)) << path;
        while (InputInjector::pendingFrames() > 0) engine.Frame(kDt);
        engine.Frame(kDt);
    }
    /// Saves the frame (and keeps a copy under BULWARK_COMBAT_SHOTS) and reads it back.
    Frame Shot(const char* name) {
        Frame f;
        // The process id keeps test processes running at the same time from overwriting each
        // other's pictures.
        fs::path png = fs::temp_directory_path() / ("bulwark-" + std::string(name) + "-" + std::to_string(::getpid()) + ".png");
        std::string error;
        EXPECT_TRUE(Rendering::SaveScreenshot(png.string(), &error)) << error;
        int channels = 0;
        // The last argument forces four channels whatever the PNG holds, which the size computed
        // below and the indexing in Brightness depend on.
        unsigned char* data = stbi_load(png.c_str(), &f.width, &f.height, &channels, 4);
        EXPECT_NE(data, nullptr);
        if (data) {
            f.rgba.assign(data, data + size_t(f.width) * size_t(f.height) * 4);
            stbi_image_free(data);
        }
        // An unset or empty variable keeps nothing. The copy has to come before the temporary file
        // is removed.
        if (const char* dir = std::getenv("BULWARK_COMBAT_SHOTS"); dir && *dir) {
            fs::create_directories(dir);
            fs::copy_file(png, fs::path(dir) / (std::string(name) + ".png"), fs::copy_options::overwrite_existing);
        }
        fs::remove(png);
        return f;
    }
    /// True when `world` lies inside the main camera's view.
    static bool InView(const Vector3& world) {
        // A point behind the camera can still give x and y within range, so z must be positive
        // too. The 2% margin rejects points right on the border.
        Vector3 v = Camera::main()->WorldToViewportPoint(world);
        return v.z > 0 && v.x > 0.02f && v.x < 0.98f && v.y > 0.02f && v.y < 0.98f;
    }

    Engine engine;
    RenderMode mode = RenderMode::Headless;
};

TEST_F(CombatView, ARocketFliesWithItsSmokeTrail) {
    if (!Load()) GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
    Click("BattleHud/Bazooka");
    ASSERT_TRUE(BazookaScript::Instance);
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    // Nine frames are 0.15 s, far less than the reload, so held fire cannot have launched a second
    // rocket yet.
    engine.Run(9, kDt);
    std::vector<BazookaBullet*> rockets = GameObject::FindObjectsOfType<BazookaBullet>();
    ASSERT_EQ(rockets.size(), 1u);
    EXPECT_FALSE(rockets[0]->exploded());
    EXPECT_TRUE(InView(rockets[0]->transform().position())) << "the rocket is on screen";
    Frame f = Shot("rocket");
    EXPECT_GT(f.Brightness(0, 0, 1, 1), 0.2f);
}

TEST_F(CombatView, TheScopeDarkensAllButItsLensAndNarrowsTheView) {
    if (!Load()) GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
    // Taken before zooming, so that the dark areas can be put down to the overlay and not to the
    // scenery.
    Frame before = Shot("unscoped");
    Click("BattleHud/InventoryNormalGun/Zoom");
    // Forty frames, about 0.67 s, give the field of view time to narrow.
    engine.Run(40, kDt);
    EXPECT_LT(Camera::main()->fieldOfView, 30);
    Frame f = Shot("scope");
    const float lens = f.Brightness(0.42f, 0.35f, 0.58f, 0.65f);
    EXPECT_LT(f.Brightness(0, 0, 0.12f, 0.2f), 0.08f) << "the dark side of the scope";
    // The strip runs from 0.20 to 0.24 of the width along the top edge, outside the circle of the
    // lens but nearer to it than the area checked above.
    EXPECT_LT(f.Brightness(0.5f - 0.3f, 0, 0.5f - 0.26f, 0.08f), 0.08f) << "the dark corner of the lens";
    EXPECT_GT(lens, 0.25f) << "the world seen through the lens";
    EXPECT_GT(before.Brightness(0, 0, 0.12f, 0.2f), 0.2f) << "no overlay before the zoom";
}

TEST_F(CombatView, TheSupportTurretFiresOnTheWave) {
    if (!Load()) GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
    GameObject* turretObject = GameObject::Find("Support/SupportTurret");
    // When the path finds nothing, the search by type includes inactive objects, because the
    // turret is switched off until it is bought.
    if (!turretObject)
        for (TurretControl* t : GameObject::FindObjectsOfType<TurretControl>(true)) turretObject = &t->gameObject();
    ASSERT_NE(turretObject, nullptr);
    turretObject->SetActive(true);  // as the loadout does for a bought turret
    auto* turret = turretObject->GetComponent<TurretControl>();
    // The wave at once (no banner), and a view over the turret's shoulder toward the square,
    // drawn over the player's own.
    // A soldier from the battle's pool on the square, well within the turret's reach.
    GameObject::Find("MainCanvas/WaveBanner")->GetComponent<Animator>()->SetEnabled(false);
    ASSERT_TRUE(ObjectPolling::SharedInstance);
    GameObject* soldier = ObjectPolling::SharedInstance->GetPooledObject("AI");
    ASSERT_NE(soldier, nullptr);
    // Placed before being activated, so the soldier is never live at the position it had in the
    // pool.
    soldier->transform().SetPosition({-6, 0, 24});
    soldier->SetActive(true);
    const Vector3 at = turretObject->transform().position();
    GameObject* eye = GameObject::Create("ShoulderView");
    // The eye is 1 m to the left of the turret, 1.7 m above and 2.4 m behind, tilted 12 degrees
    // down and turned 12 degrees to the right.
    eye->transform().SetPositionAndRotation(at + Vector3{-1.0f, 1.7f, -2.4f}, Quaternion::Euler(12, 12, 0));
    Camera* view = eye->AddComponent<Camera>();
    // A camera with a higher depth is drawn later, which puts this view on top of the player's.
    view->depth = 5;
    view->fieldOfView = 55;
    view->farClipPlane = 800;
    // Every layer except number 8 is drawn.
    view->cullingMask = ~(1 << 8);
    bool firing = false;
    // Waits at most 600 frames, or 10 s, and stops at the first bullet more than 3 m from the
    // turret, so that the shot shows one clear of the barrel.
    for (int frame = 0; frame < 60 * 10 && !firing; ++frame) {
        engine.Frame(kDt);
        for (TurretBullet* b : GameObject::FindObjectsOfType<TurretBullet>())
            firing = firing || Vector3::Distance(b->transform().position(), at) > 3;
    }
    ASSERT_TRUE(firing) << "the turret fired within 10 s";
    ASSERT_TRUE(turret->m_Class_Data.m_Transform_Target);
    engine.Run(3, kDt);
    // Tested against this camera and not through InView, which uses the main one.
    const Vector3 v = view->WorldToViewportPoint(at + Vector3{0, 1, 0});
    EXPECT_TRUE(v.z > 0 && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1) << "the turret is in the shoulder view";
    Frame f = Shot("turret");
    EXPECT_GT(f.Brightness(0, 0, 1, 1), 0.2f);
}

}  // namespace
}  // namespace bw::test
