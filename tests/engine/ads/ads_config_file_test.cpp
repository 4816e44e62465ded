// The ads config file when it is not a readable data file: a folder, a FIFO, a device, or a
// path out of the data folder. Each is an error naming it, at once, and the settings stay.
#include "platform/ads.h"
#include "platform/scenes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace bw::test {
namespace {

namespace fs = std::filesystem;

TEST(AdsConfigFile, AConfigThatIsNotARegularDataFileIsRefused) {
    std::string folder = (fs::temp_directory_path() / "bulwark-adsfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const fs::path ads = fs::path(folder) / "ads";
    fs::create_directories(ads / "folder.json");
    ASSERT_EQ(mkfifo((ads / "fifo.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", ads / "endless.json");
    const std::string previous = DataDirectory();
    SetDataDirectory(folder);
    const std::string before = GetAdsIdentifiers().applicationId;
    const std::pair<const char*, const char*> cases[] = {
        {"ads/folder.json", "ads/folder.json: is a folder, not a file"},
        {"ads/fifo.json", "ads/fifo.json: is a FIFO, not a file"},
        {"ads/endless.json", "ads/endless.json: is a device, not a file"},
        {"../ads/config.json", "../ads/config.json: a data path must be relative and stay inside the data folder"},
    };
    for (auto [path, reason] : cases) {
        SCOPED_TRACE(path);
        std::string error;
        alarm(20);  // a hang fails the test instead of stopping the suite
        EXPECT_FALSE(LoadAdsConfig(path, &error));
        alarm(0);
        EXPECT_EQ(error, reason);
        EXPECT_EQ(GetAdsIdentifiers().applicationId, before) << "a failed load keeps the settings";
    }
    SetDataDirectory(previous);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace bw::test
