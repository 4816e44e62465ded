// The screen base: the scene change behind the loading bar, pause and the music toggle.
#include "game/frontend/ui_base.h"
#include "platform/audio.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace bw {
namespace {

namespace fs = std::filesystem;

// Replaces a file that is already there. The stream is a temporary that closes at the end of its
// statement, so the text is in the file when this returns.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class ScreenBase : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::OpenInMemory();
        dir = fs::temp_directory_path() / ("bulwark-uibase-" + std::to_string(::getpid()));
        // The fixture runs on a small data directory of its own: two scenes and a loading template
        // with a slider. The files must be in place before the directory is set and scene A is
        // loaded.
        Write(dir / "scenes/index.json", R"({"scenes": [{"name": "A", "path": "scenes/a.json"}, {"name": "B", "path": "scenes/b.json"}]})");
        Write(dir / "templates/loading.json", R"({"name": "Loading", "children": [
            {"name": "Load_Slider", "components": [{"type": "RectTransform"}, {"type": "Slider"}]}]})");
        Write(dir / "scenes/a.json", R"({"objects": [{"name": "Screen", "components": [
            {"type": "UIBase", "m_Object_ImageLoading": "templates/loading.json"}]}]})");
        Write(dir / "scenes/b.json", R"({"objects": [{"name": "SceneB"}]})");
        SetDataDirectory(dir.string());
        ASSERT_TRUE(SceneManager::LoadScene("A"));
        screen = GameObject::Find("Screen")->GetComponent<UIBase>();
    }
    void TearDown() override {
        // Time scale and data directory are shared by the whole process. Both are put back, the
        // directory before its files are deleted, so later tests do not inherit a paused clock or
        // a missing folder.
        Time::SetTimeScale(1);
        SetDataDirectory(BULWARK_DATA_DIR);
        fs::remove_all(dir);
        Settings::Close();
    }
    fs::path dir;
    Engine engine;
    UIBase* screen = nullptr;
};

TEST_F(ScreenBase, LoadingBarFollowsTheLoadAndTheSceneShowsOnceItIsFull) {
    for (float startScale : {1.0f, 0.0f}) {
        SCOPED_TRACE(startScale);
        // The first pass ends in scene B, which took the old screen with it, so A is loaded again
        // and the pointer looked up anew.
        if (SceneManager::ActiveSceneName() != "A") {
            ASSERT_TRUE(SceneManager::LoadScene("A"));
            screen = GameObject::Find("Screen")->GetComponent<UIBase>();
        }
        Time::SetTimeScale(startScale);  // also from a paused game
        screen->Event_ChangeScene("B");
        // A scale of 0 would hold game time still, and the bar's run is measured in that time
        // below.
        EXPECT_EQ(Time::timeScale(), 1);
        // The slider goes away with the old scene. The reference then turns false and ends the
        // loop, where a plain pointer would dangle.
        Ref<Slider> bar = screen->m_SliderNow;
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->value, 0);
        const float start = Time::time();
        float lastValue = 0;
        int frames = 0;
        bool rising = true;
        // The frame limit ends the loop, after about 33 seconds of game time, if the scene never
        // arrives.
        while (SceneManager::ActiveSceneName() != "B" && frames < 2000) {
            engine.Frame(1.0f / 60);
            frames++;
            if (!bar) break;
            rising = rising && bar->value >= lastValue;
            lastValue = bar->value;
        }
        ASSERT_EQ(SceneManager::ActiveSceneName(), "B");
        EXPECT_TRUE(rising) << "the bar never runs back";
        EXPECT_FLOAT_EQ(lastValue, 1.0f) << "the bar is full before the scene activates";
        // Read at once, the scene waits only for the bar's short run: no fixed second.
        EXPECT_GE(Time::time() - start, UIBase::kBarRunSeconds);
        // Five frames of slack, about 0.08 seconds, for starting the load and switching the scene.
        EXPECT_LE(Time::time() - start, UIBase::kBarRunSeconds + 5.0f / 60);
        EXPECT_TRUE(GameObject::Find("SceneB"));
        EXPECT_FALSE(GameObject::Find("Screen"));
    }
}

// A scene that is not in the index, or whose file does not load: the error is logged, the
// loading screen goes and the current scene stays, so the player is never left behind it.
TEST_F(ScreenBase, AFailedSceneChangeTakesTheLoadingScreenDown) {
    Write(dir / "scenes/index.json", R"({"scenes": [{"name": "A", "path": "scenes/a.json"}, {"name": "B", "path": "scenes/b.json"},
        {"name": "Broken", "path": "scenes/broken.json"}]})");
    Write(dir / "scenes/broken.json", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchComponent"}]}]})");
    SetDataDirectory(dir.string());
    // "Menu" is not in the index. "Broken" is listed, but its file names a component type that
    // does not exist, so it fails later, while loading.
    for (const char* target : {"Menu", "Broken"}) {
        SCOPED_TRACE(target);
        // One capture for each target, so an error logged for the first cannot pass for the
        // second.
        LogCapture log;
        screen->Event_ChangeScene(target);
        for (int i = 0; i < 180; ++i) engine.Frame(1.0f / 60);
        EXPECT_EQ(SceneManager::ActiveSceneName(), "A");
        EXPECT_TRUE(GameObject::FindObjectsOfType<Slider>().empty()) << "the loading screen is gone";
        EXPECT_GE(log.CountLevel(LogLevel::Error), 1u);
        EXPECT_EQ(Time::timeScale(), 1);
    }
    // The screen can still change scene afterwards.
    screen->Event_ChangeScene("B");
    for (int i = 0; i < 400 && SceneManager::ActiveSceneName() != "B"; ++i) engine.Frame(1.0f / 60);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "B");
}

TEST_F(ScreenBase, PauseAndMusicToggles) {
    struct Case {
        float before, after;
    };
    // The toggle works by a threshold and not by equality: 0.95 still counts as running and is
    // paused, while 0.5 counts as paused and goes back to full speed.
    for (Case c : {Case{1, 0}, Case{0.95f, 0}, Case{0.5f, 1}, Case{0, 1}}) {
        Time::SetTimeScale(c.before);
        screen->Event_Pause();
        EXPECT_EQ(Time::timeScale(), c.after) << c.before;
    }
    // A volume this low counts as off, so the first press turns the music fully on.
    AudioListener::SetVolume(0.05f);
    screen->Event_ChangeMusic();
    EXPECT_EQ(AudioListener::volume(), 1);
    // The default of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Settings::GetInt("Music", -1), 1);
    screen->Event_ChangeMusic();
    EXPECT_EQ(AudioListener::volume(), 0);
    EXPECT_EQ(Settings::GetInt("Music", -1), 0);
}

}  // namespace
}  // namespace bw
