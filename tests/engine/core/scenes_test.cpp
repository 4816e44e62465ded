// The scene manager: index, loads at once and in the background, objects kept across loads.
#include "probe.h"
#include "platform/scenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace bw::test {
namespace {

namespace fs = std::filesystem;

/// Keeps the first instance alive across loads and discards later duplicates.
class KeepFirst : public Behaviour {
public:
    // One static handle serves each scene loaded in the process and does not end with a test, so
    // SetUp sets it back to null.
    static inline Ref<KeepFirst> instance;
    int generation = 0;
    void Awake() override {
        // When the battle loads, its Profile wakes while the menu's is still alive, so it destroys
        // its own object and returns before it can touch the handle. That is why generation 1, not
        // 2, is found afterwards.
        if (instance && instance.get() != this) {
            Destroy(&gameObject());
            return;
        }
        instance = this;
        // Without this the load of the next scene would end the object along with the rest of the
        // menu, and the later copy would take its place.
        DontDestroyOnLoad(&gameObject());
    }
};
// Registration lets scene text name the type and set generation, which is how the two Profile
// objects are told apart.
REGISTER_COMPONENT(KeepFirst, Fields(generation));

// The folders come first because a file stream does not create them. The stream is a temporary, so
// the file is flushed and closed before the function returns and the loader can read it whole.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class Scenes : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests of one process reuse the path, which TearDown has emptied by then.
        dir = fs::temp_directory_path() / ("bulwark-scenes-" + std::to_string(::getpid()));
        // The order of the entries gives the build index: Menu is 0 and Battle is 1.
        Write(dir / "scenes/index.json", R"({"scenes": [{"name": "Menu", "path": "scenes/menu.json"},
                                                       {"name": "Battle", "path": "scenes/battle.json"}]})");
        // The target path starts with the template's own root name. The battle scene renames its
        // instance to Squad, and the reference still has to reach that instance's Gun.
        Write(dir / "templates/soldier.json", R"({"name": "Soldier", "components": [{"type": "Probe", "target": "Soldier/Gun"}],
                                                 "children": [{"name": "Gun", "components": [{"type": "Probe", "value": 9}]}]})");
        Write(dir / "scenes/menu.json", R"({"objects": [{"name": "Profile", "components": [{"type": "KeepFirst", "generation": 1}]},
                                                       {"name": "MenuCanvas"}]})");
        // Squad/Gun is not written out in this scene: it exists only through the template that
        // Squad names, so the Spawner's peer can be resolved only against the expanded instance.
        Write(dir / "scenes/battle.json", R"({"objects": [
            {"name": "Profile", "components": [{"type": "KeepFirst", "generation": 2}]},
            {"name": "Squad", "template": "templates/soldier.json", "position": [1, 2, 3]},
            {"name": "Spawner", "components": [{"type": "Probe", "peer": "Squad/Gun", "spawn": "templates/soldier.json"}]}]})");
        SetDataDirectory(dir.string());
        KeepFirst::instance = nullptr;
    }
    void TearDown() override {
        // The data directory is set back before the folder is removed, so the setting does not
        // point at a deleted path for the tests that follow.
        SetDataDirectory(BULWARK_DATA_DIR);
        fs::remove_all(dir);
    }
    fs::path dir;
    Engine engine;
};

TEST_F(Scenes, LoadByNameAndIndexKeepsTheFirstProfile) {
    ASSERT_TRUE(SceneManager::LoadScene("Menu"));
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
    EXPECT_EQ(SceneManager::ActiveSceneBuildIndex(), 0);
    ObjectRef menuCanvas(GameObject::Find("MenuCanvas"));
    ASSERT_TRUE(menuCanvas);
    ASSERT_TRUE(SceneManager::LoadScene(1));
    // A frame passes before the objects are counted, which leaves time for the Destroy called in
    // the duplicate's Awake to take effect.
    engine.Frame(0.016f);
    EXPECT_FALSE(menuCanvas) << "a scene's objects end with it, also for handles held across the load";
    auto profiles = GameObject::FindObjectsOfType<KeepFirst>();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]->generation, 1) << "the first instance survives; the battle's copy is discarded";
    // The squad came from the template with the instance's name and position.
    GameObject* squad = GameObject::Find("Squad");
    ASSERT_TRUE(squad);
    EXPECT_NEAR(squad->transform().position().y, 2, 1e-6);
    auto* spawner = GameObject::Find("Spawner")->GetComponent<Probe>();
    ASSERT_TRUE(spawner->peer);
    // 9 is the value that the template gives the probe on Gun, so the reference reached the right
    // component and not the probe on Squad itself.
    EXPECT_EQ(spawner->peer->value, 9) << "a scene reference into a template instance";
    EXPECT_EQ(&squad->GetComponent<Probe>()->target->transform(), squad->transform().Find("Gun"));
    ASSERT_TRUE(spawner->spawn);
    // A copy made from the template reference keeps the template's root name plus the clone
    // suffix, while the instance placed by the scene took the name Squad.
    GameObject* made = spawner->spawn.Instantiate();
    EXPECT_EQ(made->name(), "Soldier(Clone)");
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
}

/// Loads a scene from its Update, once.
class LoadFromUpdate : public Behaviour {
public:
    // The count is static so that it can still be read after the scene, and this component with
    // it, is gone. For the same reason a test has to set it to 0 itself.
    static inline int updates = 0;
    void Update() override {
        if (updates++ == 0) SceneManager::LoadScene("Battle");
    }
};
REGISTER_COMPONENT(LoadFromUpdate);

TEST_F(Scenes, LoadInsideAFrameReplacesTheSceneAtThatFramesEnd) {
    ASSERT_TRUE(SceneManager::LoadScene("Menu"));
    GameObject::Find("MenuCanvas")->AddComponent<LoadFromUpdate>();
    LoadFromUpdate::updates = 0;
    engine.Frame(0.016f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Battle") << "not a frame later";
    EXPECT_FALSE(GameObject::Find("MenuCanvas"));
    engine.Frame(0.016f);
    // The first frame brings the count to 1. Had the old object lived on, the second frame would
    // have made it 2, even though only the first Update asks for a load.
    EXPECT_EQ(LoadFromUpdate::updates, 1) << "the old scene ran no further frame";
}

TEST_F(Scenes, BackgroundLoadHoldsAtNinetyPercentUntilAllowed) {
    ASSERT_TRUE(SceneManager::LoadScene("Menu"));
    auto op = SceneManager::LoadSceneAsync("Battle");
    // Activation is switched off before any frame runs, so the load has no chance to finish by
    // itself first.
    op->allowSceneActivation = false;
    EXPECT_LT(op->progress(), 0.9f);
    // The load has 30 frames to get as far as it can. It then rests at exactly 0.9 with the menu
    // still active, and a single frame after the permission completes the swap.
    for (int i = 0; i < 30; ++i) engine.Frame(0.016f);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
    op->allowSceneActivation = true;
    engine.Frame(0.016f);
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Battle");
    EXPECT_TRUE(GameObject::Find("Squad"));
    EXPECT_FALSE(GameObject::Find("MenuCanvas"));
    // An unknown name still gives an operation that can be asked, and it reports the failure,
    // where LoadScene returns false.
    auto bad = SceneManager::LoadSceneAsync("Nowhere");
    EXPECT_TRUE(bad->failed());
}

}  // namespace
}  // namespace bw::test
