// The battle is heard: each map starts its music loop and its own ambience, and every button
// click (not the fire button's press) plays the click clip once.
#include "app/systems.h"
#include "game/frontend/game_settings.h"
#include "game/frontend/ui_click_sound.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace bw::app {
namespace {

// Plays real maps headless and checks what their audio sources and click counter report. Each test
// gets a fresh engine and in-memory settings, loads a scene through Load, then reads sources by
// object path. Injected presses are only queued, so a test has to call Settle before it looks at
// their effect.
class BattleSound : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        InputInjector::Clear();
        InstallHeadless(engine);
    }
    void TearDown() override {
        InputInjector::Clear();
        Settings::Close();
    }
    // A failed assertion in here returns from this helper only; the calling test carries on, so
    // callers still check the objects they look up.
    void Load(const char* scene) {
        std::string error;
        ASSERT_TRUE(SceneManager::LoadScene(scene, &error)) << error;
        engine.Run(10, 1.0f / 60);
    }
    // Null when either the object or its AudioSource is missing.
    AudioSource* Source(const char* path) {
        GameObject* o = GameObject::Find(path);
        return o ? o->GetComponent<AudioSource>() : nullptr;
    }
    // Runs frames until the injected input is used up, then one more so that its results are in
    // place.
    void Settle() {
        while (InputInjector::pendingFrames() > 0) engine.Frame(1.0f / 60);
        engine.Frame(1.0f / 60);
    }
    Engine engine;
};

TEST_F(BattleSound, EachMapPlaysTheMusicLoopAndItsOwnAmbience) {
    struct Case {
        const char* scene;
        const char* ambience;
    };
    for (Case c : {Case{"City", "ambience_city"}, Case{"Desert_Complete", "ambience_desert"}}) {
        SCOPED_TRACE(c.scene);
        Load(c.scene);
        for (auto [path, clip] : {std::pair{"Sound/Music", "music_battle"}, std::pair{"Sound/Ambience", c.ambience}}) {
            AudioSource* s = Source(path);
            ASSERT_TRUE(s) << path;
            EXPECT_EQ(s->clip, clip);
            ASSERT_TRUE(s->GetClip()) << clip << " is synthesised from its settings";
            EXPECT_TRUE(s->loop);
            EXPECT_TRUE(s->isPlaying()) << path;
        }
    }
}

TEST_F(BattleSound, TheMusicVolumeSettingReachesTheMusicAndNothingElse) {
    Load("City");
    AudioSource* music = Source("Sound/Music");
    AudioSource* ambience = Source("Sound/Ambience");
    ASSERT_TRUE(music && ambience);
    // Read before the store, so the last check compares against the level the scene itself set.
    const float ambienceBefore = ambience->volume;
    GameSettings settings = GameSettings::Load();
    settings.musicVolume = 40;
    GameSettings::Store(settings);
    // The setting is a percentage of the source's own level: 40 gives 0.35 * 0.4 = 0.14.
    EXPECT_FLOAT_EQ(music->volume, 0.35f * 0.4f) << "the designed level, scaled";
    EXPECT_FLOAT_EQ(ambience->volume, ambienceBefore);
}

TEST_F(BattleSound, EveryButtonClickPlaysTheClickAndFiringDoesNot) {
    Load("City");
    GameObject* sound = GameObject::Find("Sound");
    ASSERT_TRUE(sound);
    auto* click = sound->GetComponent<UiClickSound>();
    ASSERT_TRUE(click);
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/InventoryNormalGun/Reload"));
    Settle();
    EXPECT_EQ(click->clicks(), 1);
    EXPECT_TRUE(sound->GetComponent<AudioSource>()->isPlaying());
    ASSERT_TRUE(InputInjector::ClickUi("BattleHud/ChangeGun"));
    Settle();
    // The counter runs on through the test, so the second button brings it to 2.
    EXPECT_EQ(click->clicks(), 2);
    // Press and release are settled separately, so both halves of the fire button's use are
    // processed before the count is read again.
    ASSERT_TRUE(InputInjector::PressUi("BattleHud/Fire"));
    Settle();
    ASSERT_TRUE(InputInjector::ReleaseUi("BattleHud/Fire"));
    Settle();
    EXPECT_EQ(click->clicks(), 2) << "the fire button is not a click";
}

}  // namespace
}  // namespace bw::app
