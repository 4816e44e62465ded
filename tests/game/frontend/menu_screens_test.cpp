// The front end's screens drawn for real (SDL's offscreen driver): the menu with its map
// pop-up, City's level grid, the continue panel with its x2 offer and the game-over panel with
// Revive, Home and Replay. On each, the buttons a player can press lie on the screen and
// clear of one another, and the frame is not one flat colour. With BULWARK_MENU_SHOTS=<folder>
// the frames are kept there.
#include "app/systems.h"
#include "engine/render/gl_context.h"
#include "game/frontend/ad_player.h"
#include "game/combat/character_movement.h"
#include "game/frontend/ads_controller.h"
#include "game/progression/enemy_spawn.h"
#include "platform/ads.h"
#include "platform/fps_kit.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace bw {
namespace {

constexpr float kDt = 1.0f / 60;

bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

class MenuScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::UseAds("test,fill=1,latency=0.3,jitter=0,close=0.5,reward=1"));
        Settings::OpenInMemory();
        InputInjector::Clear();
        if (!test::InstallOffscreenRenderer(engine, 1280, 720))
            GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
        app::InstallGameSystems(engine, app::AudioOutput::Silent);
        std::string error;
        ASSERT_TRUE(SceneManager::LoadScene("Menu", &error)) << error;
        engine.Frame(kDt);
    }
    void TearDown() override {
        InputInjector::Clear();
        Time::SetTimeScale(1);
        Settings::Close();
        test::ResetAds();
    }
    /// Runs until `done`, closing an interstitial as soon as it can be closed.
    bool Until(const std::function<bool()>& done, float seconds) {
        for (float t = 0; t < seconds; t += kDt) {
            if (done()) return true;
            test::CloseInterstitialWhenAble();
            engine.Frame(kDt);
        }
        return done();
    }
    void Tap(const char* path) {
        ASSERT_TRUE(Until([] { return AdsOverlay().showing == AdOverlayKind::None && InputInjector::pendingFrames() == 0; }, 5));
        ASSERT_TRUE(InputInjector::ClickUi(path)) << path;
        Until([] { return InputInjector::pendingFrames() == 0; }, 1);
        for (int i = 0; i < 30; ++i) engine.Frame(kDt);
    }
    /// The screen as drawn: every active button that takes presses on screen and apart.
    void Check(const char* name) {
        SCOPED_TRACE(name);
        engine.Frame(kDt);
        const Rect screen{0, 0, 1280, 720};
        std::vector<std::pair<std::string, Rect>> buttons;
        for (Button* b : GameObject::FindObjectsOfType<Button>()) {
            RectTransform* rt = b->GetComponent<RectTransform>();
            if (!rt || !b->interactable || !b->isActiveAndEnabled()) continue;
            // Only what is on top there can be pressed.
            if (GameObject* top = Ui::RaycastTopmost(rt->screenCenter()); !top || !top->transform().IsChildOf(b->transform()))
                continue;
            buttons.push_back({b->gameObject().name(), rt->screenRect()});
        }
        ASSERT_GE(buttons.size(), 2u);
        for (size_t i = 0; i < buttons.size(); ++i) {
            const auto& [n, r] = buttons[i];
            EXPECT_GE(r.xMin(), screen.xMin()) << n;
            EXPECT_GE(r.yMin(), screen.yMin()) << n;
            EXPECT_LE(r.xMax(), screen.xMax()) << n;
            EXPECT_LE(r.yMax(), screen.yMax()) << n;
            for (size_t j = i + 1; j < buttons.size(); ++j) EXPECT_FALSE(Overlap(r, buttons[j].second)) << n << " and " << buttons[j].first;
        }
        const char* dir = std::getenv("BULWARK_MENU_SHOTS");
        const std::string png = (dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) /
                                (std::string(dir ? "" : "bulwark-") + name + ".png");
        std::string error;
        ASSERT_TRUE(Rendering::SaveScreenshot(png, &error)) << error;
        test::Image image;
        ASSERT_TRUE(test::LoadPng(png, image));
        if (!dir) std::filesystem::remove(png);
        bool varied = false;
        for (size_t i = 4; i < image.rgba.size() && !varied; i += 4) varied = image.rgba[i] != image.rgba[0] || image.rgba[i + 1] != image.rgba[1];
        EXPECT_TRUE(varied) << "one flat colour";
    }
    Engine engine;
};

TEST_F(MenuScreens, EveryScreenOfThePathDrawsWithItsButtonsApart) {
    ASSERT_TRUE(Until([] { return GameObject::Find("Showcase") && GameObject::Find("Showcase")->activeSelf(); }, 6));
    Check("menu");
    Tap("MenuCanvas/Play");
    Check("menu_maps");
    Tap("MenuCanvas/PlayPopup/Map_City");
    Check("menu_city_levels");
    Tap("MenuCanvas/Levels_City/Play");
    ASSERT_TRUE(Until([] { return SceneManager::ActiveSceneName() == "City" && EnemySpawn::m_Instance; }, 10));
    ASSERT_TRUE(Until([] { return AdsController::Loaded(AdsController::Instance->rewardedAdX2Coin); }, 5));
    // The wave's end as its last enemy would bring it.
    EnemySpawn::m_Instance->EndWave();
    ASSERT_TRUE(Until([] { return GameObject::Find("BattleHud/ContinuePanel/Content/X2") != nullptr; }, 2));
    Check("continue_panel");
    Tap("BattleHud/ContinuePanel/Content/Next");
    ASSERT_TRUE(Until([] { return AdsOverlay().showing == AdOverlayKind::None; }, 5));
    for (int i = 0; i < 120; ++i) engine.Frame(kDt);
    CharacterMovement::m_characterMovement->m_playerDamageHandler->currentHealth = 0;
    ASSERT_TRUE(Until([] { return GameObject::Find("GameOverCanvas/GameOverPanel/Content/Revive") != nullptr &&
                                  AdsOverlay().showing == AdOverlayKind::None; }, 5));
    Check("game_over");
}

}  // namespace
}  // namespace bw
