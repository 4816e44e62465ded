// Clip files that are hostile or damaged: wrong types, out-of-range numbers, and files that
// are not files. Each gives no clip and one error naming the file and the field; the game
// goes on, and the name is not retried.
#include "platform/audio.h"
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

// Bad clips are pushed in at two levels. The first test hands settings text straight to Synthesize
// and compares the whole error message; the second builds a temporary data folder and asks
// AudioClips::Get for names in it, reading the reason from the log. The data folder and the clip
// library are shared by the whole process, so the second test clears the library around its work
// and puts the old folder back.
TEST(AudioClipSettings, WrongTypesAndOutOfRangeNumbersAreErrorsNamingTheField) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"length":1,"layers":[{"wave":1}]})", "audio/x.json: layer 0: 'wave' must be a text"},
        {R"({"length":1,"seed":1e30,"layers":[{}]})", "audio/x.json: 'seed' must be within 0..4.29497e+09"},
        {R"({"length":1,"seed":-1,"layers":[{}]})", "audio/x.json: 'seed' must be within 0..4.29497e+09"},
        {R"({"length":1,"seed":0.5,"layers":[{}]})", "audio/x.json: 'seed' must be a whole number"},
        {R"({"length":1,"loop":1,"layers":[{}]})", "audio/x.json: 'loop' must be true or false"},
        {R"({"length":1,"layers":[{"envelope":{"shape":null}}]})", "audio/x.json: layer 0: 'shape' must be a text"},
        {R"({"length":1,"layers":[{},{"filter":{"type":{}}}]})", "audio/x.json: layer 1: 'type' must be a text"},
        {R"({"length":1,"layers":[{"frequency":1e300}]})", "audio/x.json: layer 0: 'frequency' must be within -100000..100000"},
        {R"({"length":1,"layers":[{"start":1e18}]})", "audio/x.json: layer 0: 'start' must be within 0..30"},
        {R"({"length":1,"layers":[{"filter":{"cutoff":0}}]})", "audio/x.json: layer 0: 'cutoff' must be above 0"},
        {R"({"length":1,"peak":2,"layers":[{}]})", "audio/x.json: 'peak' must be within 0..1"},
    };
    for (auto [settings, expected] : cases) {
        SCOPED_TRACE(settings);
        std::string error;
        EXPECT_EQ(AudioClips::Synthesize("x", settings, &error, "audio/x.json"), nullptr);
        EXPECT_EQ(error, expected);
    }
}

TEST(AudioClipFiles, AFileThatIsNotARegularFileIsAnErrorAndNotRetried) {
    // mkdtemp overwrites the X's in place, so it needs the string's own buffer; afterwards folder
    // holds the real path.
    std::string folder = (fs::temp_directory_path() / "bulwark-audio-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    fs::create_directories(fs::path(folder) / "audio");
    const fs::path audio = fs::path(folder) / "audio";
    fs::create_directories(audio / "folder.json");
    // Opening a FIFO for reading can block until a writer appears, so the kind of file has to be
    // found out before it is opened.
    ASSERT_EQ(mkfifo((audio / "fifo.json").c_str(), 0600), 0);
    // The link leads to a device that never reaches an end of file. The check must look at the
    // link's target, not at the link.
    fs::create_symlink("/dev/zero", audio / "endless.json");
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // clip is asked for.
    std::ofstream(audio / "wrong.json") << R"({"length":1,"layers":[{"wave":1}]})";
    const std::string previous = DataDirectory();
    SetDataDirectory(folder);
    AudioClips::Clear();
    const std::pair<const char*, const char*> cases[] = {
        {"folder", "audio/folder.json: is a folder, not a file"},
        {"fifo", "audio/fifo.json: is a FIFO, not a file"},
        {"endless", "audio/endless.json: is a device, not a file"},
        {"wrong", "audio/wrong.json: layer 0: 'wave' must be a text"},
    };
    for (auto [name, reason] : cases) {
        SCOPED_TRACE(name);
        // A new capture for each name keeps the error count below to that name alone.
        LogCapture log;
        alarm(20);  // a hang fails the test instead of stopping the suite
        EXPECT_EQ(AudioClips::Get(name), nullptr);
        // The second request must give null from the remembered failure, without another log
        // entry.
        EXPECT_EQ(AudioClips::Get(name), nullptr);
        alarm(0);
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << "logged once, not retried";
        EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("Audio clip '") + name + "' cannot be made: " + reason));
    }
    AudioClips::Clear();
    SetDataDirectory(previous);
    // remove_all deletes the symlink itself and does not follow it to the device.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace bw::test
