// Pause in the real battle scene, driven as a player would: Escape, the HUD's pause button and
// a lost window focus stop the battle (no fixed step, no scaled wait, no enemy fire, sounds
// held, pointer freed) and only the player resumes it, to the time scale it had; the settings
// screen opens from the panel and its changes apply at once.
#include "app/systems.h"
#include "game/combat/use_input.h"
#include "game/frontend/game_settings.h"
#include "game/frontend/settings_panel.h"
#include "game/progression/endless_scene.h"
#include "game/progression/wave_panels.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

namespace bw::app {
namespace {

// Each test loads the City battle headless, then alternates injected input with frames stepped by
// hand at a fixed 1/60 s. Queued input takes effect only as frames run, so a press or click is
// followed by Settle before anything is checked. The outcome is read from the pause canvas, the
// global time scale and the player's health. Settings, injected input and the time scale are
// shared beyond one test, so the fixture sets them up and puts them back.
constexpr float kDt = 1.0f / 60;

/// Counts its routine's wake-ups after a scaled wait.
class WaitProbe : public Behaviour {
public:
    int woke = 0;
    Routine Wait() {
        // At 1/60 s a frame this takes about six frames at scale 1, and never ends at scale 0.
        co_await WaitForSeconds{0.1f};
        woke++;
    }
};
REGISTER_COMPONENT(WaitProbe);

class BattlePause : public ::testing::Test {
protected:
    // Settings and the random seed come before the scene load, so whatever the scene reads or
    // draws while loading starts from known values. A failed assert here keeps the test body from
    // running, so the tests use pause and player unchecked.
    void SetUp() override {
        Settings::OpenInMemory();
        SeedGlobalRandom(7);
        InputInjector::Clear();
        InstallHeadless(engine);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        engine.Frame(kDt);
        pause = PauseCanvas::m_pauseCanvas.get();
        ASSERT_NE(pause, nullptr) << "the battle scene has a pause panel";
        player = GameObject::FindWithTag("Player")->GetComponent<fps::PlayerDamageHandler>();
        ASSERT_NE(player, nullptr);
    }
    // Also runs after a test that failed while paused, so the scale goes back to 1 here. The
    // engine member is destroyed only after this.
    void TearDown() override {
        InputInjector::Clear();
        Time::SetTimeScale(1);
        Settings::Close();
    }
    // Steps until the queue is empty, then one frame more, so at least one frame runs even with
    // nothing queued. It counts frames, not scaled time, and so works while paused.
    void Settle() {
        while (InputInjector::pendingFrames() > 0) engine.Frame(kDt);
        engine.Frame(kDt);
    }
    /// Runs until the soldiers' fire has reached the player (the player does not shoot back).
    void UntilUnderFire() {
        ASSERT_TRUE(engine.RunUntil([&] { return player->currentHealth < 100; }, 120)) << "no soldier fired";
    }
    bool PanelShown() { return pause->m_panel && pause->m_panel->activeInHierarchy(); }

    Engine engine;
    // Both point into the loaded scene and are not owned here.
    PauseCanvas* pause = nullptr;
    fps::PlayerDamageHandler* player = nullptr;
};

TEST_F(BattlePause, EscapeStopsTheFightUntilResumed) {
    // Proves that soldiers really hit the player, otherwise the unchanged health during the pause
    // would show nothing.
    UntilUnderFire();
    GameObject* probeObject = GameObject::Create("Probe");
    auto* probe = probeObject->AddComponent<WaitProbe>();
    auto* sound = probeObject->AddComponent<AudioSource>();
    sound->clip = "tank_engine";
    // A looping sound cannot run out, so when it stops playing the pause is the cause.
    sound->loop = true;
    sound->Play();
    InputInjector::MouseMove({900, 500});  // a desktop player
    Settle();
    ASSERT_TRUE(Input::pointerCaptured());

    InputInjector::KeyPress("escape");
    Settle();
    ASSERT_TRUE(pause->isPaused());
    EXPECT_TRUE(PanelShown());
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_FALSE(Input::pointerCaptured()) << "the pointer is freed for the panel";
    EXPECT_FALSE(sound->isPlaying()) << "sounds are held";
    // Started only after the pause, so the whole 0.1 s wait falls into stopped time; the ten
    // seconds below would cover it a hundred times.
    probe->StartCoroutine(probe->Wait());
    float health = player->currentHealth;
    int fixedSteps = 0;
    for (int i = 0; i < 600; i++) {  // ten seconds
        engine.Frame(kDt);
        fixedSteps += engine.stats().fixedSteps;
    }
    EXPECT_EQ(fixedSteps, 0);
    EXPECT_EQ(probe->woke, 0) << "scaled waits stand still";
    EXPECT_EQ(player->currentHealth, health) << "no enemy fire while paused";

    ASSERT_TRUE(InputInjector::ClickUi("PauseCanvas/Panel/Resume"));
    Settle();
    EXPECT_FALSE(pause->isPaused());
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_TRUE(Input::pointerCaptured()) << "back in the fight, the mouse looks again";
    // Ten frames are about 0.17 s, enough for the 0.1 s wait left over from the pause to end.
    engine.Run(10, kDt);
    EXPECT_EQ(probe->woke, 1);
    EXPECT_TRUE(engine.RunUntil([&] { return player->currentHealth < health; }, 60)) << "the fight goes on";
}

TEST_F(BattlePause, LostFocusPausesAndFocusBackResumesNothing) {
    struct Case {
        const char* what;
        bool waveEndPanel;
        float timeScale;
    };
    // The cases share one scene and run in turn. Slowed, for example, goes from 0.4 to 0 and back
    // to 0.4. In the last case the scale is 0 throughout, so only isPaused and the panel tell the
    // pause apart.
    for (Case c : {Case{"mid-fight", false, 1}, Case{"on the wave-end panel", true, 1}, Case{"slowed", false, 0.4f},
                   Case{"time already stopped", true, 0}}) {
        SCOPED_TRACE(c.what);
        GameObject* continuePanel = EndlessScene::m_Instance->m_ContinuePanel.get();
        ASSERT_NE(continuePanel, nullptr);
        continuePanel->SetActive(c.waveEndPanel);
        Time::SetTimeScale(c.timeScale);
        engine.Frame(kDt);
        engine.SetApplicationPaused(true);  // what the window does on focus loss or minimising
        engine.Run(3, kDt);
        EXPECT_TRUE(pause->isPaused());
        EXPECT_EQ(Time::timeScale(), 0);
        engine.SetApplicationPaused(false);
        // Half a second with focus back and no input, time enough for an unwanted resume to show.
        engine.Run(30, kDt);
        EXPECT_TRUE(pause->isPaused()) << "the player resumes, not the window";
        EXPECT_TRUE(PanelShown());
        EXPECT_EQ(Time::timeScale(), 0);
        InputInjector::KeyPress("back");  // Android Back closes the panel
        Settle();
        EXPECT_FALSE(pause->isPaused());
        EXPECT_EQ(Time::timeScale(), c.timeScale) << "the time scale from before the pause";
        EXPECT_EQ(continuePanel->activeSelf(), c.waveEndPanel) << "the wave-end panel is left as it was";
        // Undone so that the next case starts from a plain fight.
        continuePanel->SetActive(false);
        Time::SetTimeScale(1);
    }
}

TEST_F(BattlePause, HudButtonPausesAndTheSettingsApplyAtOnce) {
    ASSERT_TRUE(InputInjector::ClickUi("MainCanvas/PauseButton"));
    Settle();
    ASSERT_TRUE(pause->isPaused());
    ASSERT_TRUE(InputInjector::ClickUi("PauseCanvas/Panel/Settings"));
    Settle();
    GameObject* screen = pause->settingsScreen();
    ASSERT_NE(screen, nullptr);
    auto* settings = screen->GetComponent<SettingsPanel>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->m_Text_FrameRate->text, "60 fps");

    auto* fire = GameObject::Find("BattleHud/Fire")->GetComponent<RectTransform>();
    auto* reload = GameObject::Find("BattleHud/InventoryNormalGun/Reload")->GetComponent<RectTransform>();
    auto* health = GameObject::Find("BattleHud/HealthText")->GetComponent<RectTransform>();
    // Taken before the clicks, as the baseline for the mirrored layout.
    float fireX = fire->anchoredPosition.x, reloadX = reload->anchoredPosition.x;
    Vector2 healthAt = health->anchoredPosition;
    std::string root = screen->name() + "/Frame/";
    for (const char* row : {"FrameRate/Switch", "LeftHanded/Switch", "Sensitivity/Up", "Effects/Down", "InvertY/Switch"}) {
        ASSERT_TRUE(InputInjector::ClickUi(root + row)) << row;
        Settle();
    }
    EXPECT_EQ(Time::targetFrameRate(), 30);
    EXPECT_EQ(settings->m_Text_FrameRate->text, "30 fps");
    EXPECT_NEAR(AudioListener::volume(), 0.9f, 1e-6f);
    EXPECT_EQ(settings->m_Text_Effects->text, "90%");
    // Offset and anchor must change together: an x of -120 from the right edge becomes 120 from
    // the left, the same inset on the other side.
    EXPECT_EQ(fire->anchoredPosition.x, -fireX) << "the fire button moves to the other hand";
    EXPECT_EQ(fire->anchorMin.x, 0) << "anchored to the left edge now";
    EXPECT_EQ(reload->anchoredPosition.x, -reloadX) << "and the buttons of the gun's panel with it";
    EXPECT_EQ(health->anchoredPosition, healthAt) << "the readouts stay";
    // Loaded afresh, so this checks what the clicks stored rather than what the screen shows.
    GameSettings stored = GameSettings::Load();
    EXPECT_EQ(stored.lookSensitivity, 110);
    EXPECT_TRUE(stored.invertY);
    EXPECT_TRUE(stored.leftHanded);
    // The -7 is the fallback for a missing key, so getting it back means nothing was written
    // there.
    EXPECT_EQ(Settings::GetInt("HealthBox", -7), -7) << "the profile's keys are left alone";

    InputInjector::KeyPress("escape");  // first the settings screen closes
    Settle();
    EXPECT_TRUE(pause->isPaused());
    EXPECT_EQ(pause->settingsScreen(), nullptr);
    engine.Frame(kDt);
    EXPECT_EQ(GameObject::Find(root + "Close"), nullptr);
    // The first Escape was used up by the settings screen, so the battle stays stopped until this
    // second one.
    InputInjector::KeyPress("escape");  // then the pause panel
    Settle();
    EXPECT_FALSE(pause->isPaused());
    EXPECT_EQ(Time::timeScale(), 1);
}

}  // namespace
}  // namespace bw::app
