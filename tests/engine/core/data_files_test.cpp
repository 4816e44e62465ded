// Data files that are not readable files: the scene index, scenes and templates. Loading
// fails with a message naming the file, never with an exception or a hang.
#include "engine/core/template.h"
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

// Puts four things in turn where scenes/index.json should be. LoadIndex must return false, leave
// no scenes listed, and give the same message to its caller and to the error log.
TEST(SceneIndex, AnIndexThatIsNotAReadableFileFailsWithAMessage) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& index);
        const char* what;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at) { fs::create_directories(at / "inside"); }, "is a folder, not a file"},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, "is a FIFO, not a file"},
        {"missing", [](const fs::path&) {}, "cannot be read"},
        {"a link to a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "is a device, not a file"},
    };
    const std::string previous = DataDirectory();
    // mkdtemp replaces the XXXXXX in place, so the path has to live in a writable string;
    // afterwards folder holds the real name.
    std::string folder = (fs::temp_directory_path() / "bulwark-index-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left behind, since mkfifo and create_symlink fail on a name
        // that exists. A link is removed itself, not its target.
        fs::remove_all(fs::path(folder) / "scenes");
        fs::create_directories(fs::path(folder) / "scenes");
        const fs::path index = fs::path(folder) / "scenes" / "index.json";
        c.make(index);
        SetDataDirectory(folder);
        std::string error;
        LogCapture log;
        alarm(20);  // a hang fails the test instead of stopping the suite
        EXPECT_FALSE(SceneManager::LoadIndex(&error));
        EXPECT_TRUE(SceneManager::Scenes().empty());
        // Cancels the pending alarm, so it can't go off in a later step.
        alarm(0);
        EXPECT_EQ(error, "the scene index " + index.string() + ": " + c.what);
        EXPECT_TRUE(log.Contains(LogLevel::Error, error));
    }
    // The data directory and the scene list outlive this test. The directory goes back first,
    // because LoadIndex reads from wherever it points at that moment.
    SetDataDirectory(previous);
    SceneManager::LoadIndex();
    fs::remove_all(folder);
}

TEST(TemplateFiles, ATemplateThatIsNotARegularFileIsAnErrorNamingIt) {
    std::string folder = (fs::temp_directory_path() / "bulwark-templates-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const fs::path templates = fs::path(folder) / "templates";
    // Also creates the templates folder itself, which the FIFO and the link below need.
    fs::create_directories(templates / "folder.json");
    ASSERT_EQ(mkfifo((templates / "fifo.json").c_str(), 0600), 0);
    // Reading /dev/zero never reaches an end, so a loader that read it whole would not return.
    fs::create_symlink("/dev/zero", templates / "endless.json");
    const std::string previous = DataDirectory();
    SetDataDirectory(folder);
    const std::pair<const char*, const char*> cases[] = {
        {"templates/folder.json", "is a folder, not a file"},
        {"templates/fifo.json", "is a FIFO, not a file"},
        {"templates/endless.json", "is a device, not a file"},
    };
    for (auto [path, what] : cases) {
        for (bool scene : {false, true}) {
            SCOPED_TRACE(std::string(path) + (scene ? " as a scene" : " as a template"));
            std::string error;
            alarm(20);  // a hang fails the test instead of stopping the suite
            EXPECT_EQ(LoadTemplateFile(path, scene, &error), nullptr);
            alarm(0);
            // The caller passes a path relative to the data directory, but the message names the
            // full one.
            EXPECT_EQ(error, folder + "/" + path + ": " + what);
        }
    }
    SetDataDirectory(previous);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace bw::test
