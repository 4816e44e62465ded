// The main file alone holds what is committed: after a clean exit, an exit without Close, or
// a kill a while after the last write, deleting, truncating or damaging the write-ahead
// journal ("-wal") or its index ("-shm") loses nothing. (The journal is emptied, not only
// copied back: a journal that kept its frames would, cut short, bring back an older state.) A profile path that is not a regular
// file is refused without being opened, and the game plays in memory.
#include "platform/settings.h"
#include "platform/system.h"
#include "store_test_support.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace bw::test {
namespace {

using SettingsSideFiles = StoreFolder;

void WriteProfile() {
    Settings::SetInt("Coin", 4321);
    Settings::SetInt("city", 7);
    Settings::SetString("IdActive", "1,2,3,9,4");
    for (int i = 0; i < 40; ++i) Settings::SetInt("gun" + std::to_string(i) + "FireRate", 400 + i);
    Settings::SetFloat("volume", 0.25f);
    Settings::DeleteKey("gun0FireRate");
}

// Empty string when the store serves exactly what WriteProfile wrote.
std::string ProfileProblems() {
    std::string problems;
    auto expect = [&](bool ok, const std::string& what) {
        if (!ok) problems += what + "; ";
    };
    expect(Settings::GetInt("Coin") == 4321, "Coin " + std::to_string(Settings::GetInt("Coin")));
    expect(Settings::GetInt("city") == 7, "city");
    expect(Settings::GetString("IdActive") == "1,2,3,9,4", "IdActive");
    expect(!Settings::HasKey("gun0FireRate"), "gun0FireRate still there");
    for (int i = 1; i < 40; ++i) expect(Settings::GetInt("gun" + std::to_string(i) + "FireRate") == 400 + i, "gun " + std::to_string(i));
    expect(Settings::GetFloat("volume") == 0.25f, "volume");
    return problems;
}

// True when a copy of the main file alone (no journal beside it) holds what WriteProfile wrote.
bool MainFileHoldsProfile(const std::string& path) {
    const std::string copy = path + ".alone";
    std::error_code ec;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
    bool holds = !ec && Query(copy, "SELECT count(*) FROM settings") == std::vector<std::string>{"43"} &&
                 Query(copy, "SELECT value FROM settings WHERE key = 'Coin'") == std::vector<std::string>{"4321"} &&
                 Query(copy, "SELECT value FROM settings WHERE key = 'volume'") == std::vector<std::string>{"0.25"};
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy + suffix, ec);
    return holds;
}

// True once the folding has finished: the journal is gone, or holds no more than the single
// frame a restarted journal begins with. Until the journal is cut, it still holds every frame
// that was folded in, and a damaged copy of those would bring back an older state.
bool JournalEmptied(const std::string& path) {
    constexpr std::uintmax_t kJournalHeader = 32, kFrameHeader = 24, kPage = 4096;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path + "-wal", ec);
    return ec || size <= kJournalHeader + kFrameHeader + kPage;
}

// Waits until the main file alone holds the profile and the journal was emptied, or 5 s pass.
bool WaitForMainFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (MainFileHoldsProfile(path) && JournalEmptied(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

enum class Ending { Close, ExitWithoutClose, KilledAfterCheckpoint };

struct Damage {
    const char* name;
    void (*apply)(const fs::path& file);
};

// Damages that need the file leave an absent one absent (a closed store leaves none).
void FlipBit(const fs::path& file, size_t offset) {
    if (!fs::exists(file)) return;
    std::string bytes = ReadFile(file);
    if (bytes.size() <= offset) bytes.resize(offset + 1);
    bytes[offset] = char(bytes[offset] ^ 0x10);
    WriteFile(file, bytes);
}

const Damage kDamages[] = {
    {"deleted", [](const fs::path& f) { fs::remove(f); }},
    {"truncated to 0 bytes", [](const fs::path& f) {
         if (fs::exists(f)) fs::resize_file(f, 0);
     }},
    {"truncated to half", [](const fs::path& f) {
         if (fs::exists(f)) fs::resize_file(f, fs::file_size(f) / 2);
     }},
    {"one bit flipped in the header", [](const fs::path& f) { FlipBit(f, 12); }},
    {"one bit flipped in the body", [](const fs::path& f) {
         if (fs::exists(f)) FlipBit(f, fs::file_size(f) / 2 + 77);
     }},
    {"replaced by garbage", [](const fs::path& f) {
         std::string garbage(40000, '\0');
         for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char(i * 2654435761u >> 13);
         WriteFile(f, garbage);
     }},
};

TEST_F(SettingsSideFiles, DamagedOrMissingSideFilesLoseNothingCommitted) {
    const std::pair<const char*, Ending> endings[] = {{"a clean exit", Ending::Close},
                                                      {"an exit without Close", Ending::ExitWithoutClose},
                                                      {"a kill after the checkpoint", Ending::KilledAfterCheckpoint}};
    const char* sides[] = {"-wal", "-shm"};
    int cases = 0;
    for (auto [endingName, ending] : endings) {
        for (const char* side : sides) {
            for (const Damage& damage : kDamages) {
                SCOPED_TRACE(std::string(endingName) + ", " + side + " " + damage.name);
                std::error_code ec;
                for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path(), ec);
                const fs::path wal = path + "-wal", shm = path + "-shm", file = path + side;
                int code = RunInChild([&, ending = ending]() -> int {
                    if (!Settings::Open(path)) return 3;
                    WriteProfile();
                    switch (ending) {
                    case Ending::Close: Settings::Close(); return 0;
                    case Ending::ExitWithoutClose: std::exit(0);
                    case Ending::KilledAfterCheckpoint:
                        if (!WaitForMainFile(path)) return 4;
                        raise(SIGKILL);
                    }
                    return 5;
                });
                ASSERT_EQ(code, ending == Ending::KilledAfterCheckpoint ? -SIGKILL : 0);
                if (ending != Ending::KilledAfterCheckpoint) {
                    EXPECT_FALSE(fs::exists(wal)) << "a closed store leaves no journal";
                    EXPECT_FALSE(fs::exists(shm));
                }
                damage.apply(file);
                ASSERT_TRUE(Settings::Open(path));
                EXPECT_EQ(ProfileProblems(), "");
                Settings::Close();
                EXPECT_TRUE(FilesStartingWith("profile.db.corrupt-").empty()) << "a healthy main file is kept";
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 36);
}

// The main file alone (a backup of profile.db only) holds the committed values shortly after
// the writes while the game runs, and right after opening a file whose writer was killed
// before it could fold its journal in.
TEST_F(SettingsSideFiles, TheMainFileAloneHoldsWhatWasCommitted) {
    auto mainFileAlone = [&](const std::string& copyName) {
        fs::path copyDir = dir / copyName;
        fs::create_directories(copyDir);
        fs::copy_file(path, copyDir / "profile.db");
        Settings::Close();
        EXPECT_TRUE(Settings::Open((copyDir / "profile.db").string()));
        std::string problems = ProfileProblems();
        Settings::Close();
        return problems;
    };
    ASSERT_TRUE(Settings::Open(path));
    WriteProfile();
    ASSERT_TRUE(WaitForMainFile(path)) << "the journal is folded in shortly after the writes";
    EXPECT_EQ(mainFileAlone("running"), "");

    std::error_code ec;
    fs::remove(path, ec);
    int code = RunInChild([&]() -> int {
        if (!Settings::Open(path)) return 3;
        WriteProfile();
        raise(SIGKILL);  // before the checkpoint: everything is in the journal
        return 4;
    });
    ASSERT_EQ(code, -SIGKILL);
    ASSERT_FALSE(MainFileHoldsProfile(path)) << "the kill came before the journal was folded in";
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_TRUE(MainFileHoldsProfile(path)) << "opening folds the journal in";
    EXPECT_EQ(mainFileAlone("killed"), "");
}

struct NotAFile {
    const char* name;
    const char* side;  // which of the three paths it takes the place of
    const char* kind;  // as the log says it
    void (*make)(const fs::path& at);
};

TEST_F(SettingsSideFiles, APathThatIsNotARegularFileIsRefusedAndTheGamePlaysInMemory) {
    const NotAFile cases[] = {
        {"a FIFO", "", "a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a folder", "", "a folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"a device", "", "a character device", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
        {"a FIFO as the journal", "-wal", "a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"a folder as the index", "-shm", "a folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path(), ec);
        const fs::path at = path + c.side;
        c.make(at);
        LogCapture log;
        alarm(20);  // a hang fails the test instead of stopping the suite
        EXPECT_FALSE(Settings::Open(path));
        alarm(0);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "Settings store: \"" + at.string() + "\" is " + c.kind +
                                                      ", not a settings file; running from defaults in memory "
                                                      "(progress will not be saved)"));
        EXPECT_FALSE(Settings::hasUnsavedChanges()) << "nothing was changed yet";
        Settings::SetInt("Coin", 5);
        EXPECT_EQ(Settings::GetInt("Coin"), 5) << "the game plays on in memory";
        EXPECT_TRUE(Settings::hasUnsavedChanges());
        Settings::Close();
        EXPECT_FALSE(Settings::hasUnsavedChanges());
        struct stat info {};
        ASSERT_EQ(lstat(at.c_str(), &info), 0) << "left where it was";
    }
}

}  // namespace
}  // namespace bw::test
