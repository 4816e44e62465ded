// Controller and clip-set paths named by data follow the rules scene and template paths
// follow: relative, inside the data folder, a regular file of at most 32 MB. Anything else is
// an error naming the path (and, from an Animator, the object and the field), never a read
// outside the data folder, a hang or memory exhausted by an endless file.
#include "platform/animation.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bw::test {
namespace {

namespace fs = std::filesystem;

class ControllerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bulwark-anim-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "data" / "animation");
        // A readable controller outside the data folder, which must stay out of reach.
        std::ofstream(root / "outside.json") << R"({"layers": [{"states": [{"name": "Idle"}]}]})";
        const fs::path anim = root / "data" / "animation";
        fs::create_directories(anim / "folder.json");
        ASSERT_EQ(mkfifo((anim / "fifo.json").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", anim / "endless.json");
        std::ofstream(anim / "huge.json").close();
        fs::resize_file(anim / "huge.json", (32u << 20) + 1);
        previous = DataDirectory();
        SetDataDirectory((root / "data").string());
    }
    void TearDown() override {
        SetDataDirectory(previous);
        fs::remove_all(root);
    }
    fs::path root;
    std::string previous;
};

TEST_F(ControllerFiles, PathsAndFilesOutsideTheRulesAreRefused) {
    const std::string outside = (root / "outside.json").string();
    const std::string escape = "a data path must be relative and stay inside the data folder";
    const std::pair<std::string, std::string> cases[] = {
        {"../outside.json", "../outside.json: " + escape},
        {"animation/../../outside.json", "animation/../../outside.json: " + escape},
        {outside, outside + ": " + escape},
        {"", ": " + escape},
        {"animation/folder.json", "animation/folder.json: is a folder, not a file"},
        {"animation/fifo.json", "animation/fifo.json: is a FIFO, not a file"},
        {"animation/endless.json", "animation/endless.json: is a device, not a file"},
        {"animation/huge.json", "animation/huge.json: is too large (33554433 bytes, at most 33554432)"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        std::string error;
        alarm(20);  // a hang fails the test instead of stopping the suite
        EXPECT_FALSE(AnimatorController::Load(path, &error));
        EXPECT_EQ(error, reason);
        error.clear();
        EXPECT_FALSE(AnimationClipSet::Load(path, &error));
        EXPECT_EQ(error, reason);
        alarm(0);
    }
}

TEST_F(ControllerFiles, AnAnimatorNamesItsObjectAndFieldAndTheGameGoesOn) {
    Engine engine;
    InstallAnimation(engine);
    auto* animator = GameObject::Create("Soldier")->AddComponent<Animator>();
    animator->controller = "../outside.json";
    LogCapture log;
    engine.Run(3, 1.0f / 60);
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << "said once, not every frame";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Animator on 'Soldier', field 'controller': ../outside.json: a data path "
                                              "must be relative and stay inside the data folder"));
}

}  // namespace
}  // namespace bw::test
