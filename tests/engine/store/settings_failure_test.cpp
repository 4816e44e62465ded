// The store when the file cannot be written: a full disk, I/O errors, a read-only file or
// folder. The game keeps its in-memory state, the failure is logged once, and what failed
// is written as soon as writing works again.
#include "fault_vfs.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "store_test_support.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>

namespace bw::test {
namespace {

class SettingsFailure : public FaultyStoreFolder {
protected:
    // Searching backwards from position 0 can only match at the very start, so this compares the
    // prefix without scanning the text.
    static bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
};

// The pointer to member lets a table row choose which error of the plan is set, so one loop covers
// both failing writes and failing syncs.
struct Fault {
    const char* name;
    std::atomic<int> FaultPlan::*field;
    int code;
};

TEST_F(SettingsFailure, FailedWritesKeepMemoryStateAndAreSavedOnceWritingWorks) {
    const Fault cases[] = {
        {"disk full", &FaultPlan::writeError, SQLITE_FULL},
        {"write error", &FaultPlan::writeError, SQLITE_IOERR_WRITE},
        {"sync error", &FaultPlan::syncError, SQLITE_IOERR_FSYNC},
    };
    for (const Fault& fault : cases) {
        SCOPED_TRACE(fault.name);
        // Each case starts without a file, so values left by the previous case cannot make the
        // checks pass.
        std::remove(path.c_str());
        ASSERT_TRUE(Settings::Open(path));
        Settings::SetInt("Coin", 10);
        Settings::SetInt("MainGun", 2);

        // The capture starts after the healthy writes, so its first error line belongs to the
        // first failing change.
        LogCapture log;
        (faults->*fault.field) = fault.code;
        Settings::SetInt("Coin", 20);
        EXPECT_TRUE(Settings::lastWriteFailed());
        Settings::SetString("IdActive", "3,9");
        Settings::DeleteKey("MainGun");
        EXPECT_TRUE(Settings::lastWriteFailed());
        EXPECT_EQ(Settings::GetInt("Coin"), 20);
        EXPECT_EQ(Settings::GetString("IdActive"), "3,9");
        EXPECT_FALSE(Settings::HasKey("MainGun"));
        // Three changes failed (two sets and a delete), yet only the first is logged, which is why
        // the line names "Coin".
        ASSERT_EQ(log.CountLevel(LogLevel::Error), 1u) << "one line per run of failures";
        const std::string& line = log.lines()[0].second;
        EXPECT_TRUE(StartsWith(line, "Settings store: cannot save \"Coin\" (")) << line;

        faults->Reset();
        // A change to an unrelated key is enough to bring the backlog along; the test makes no
        // separate call to Save.
        Settings::SetInt("HealthBox", 1);
        EXPECT_FALSE(Settings::lastWriteFailed());
        EXPECT_TRUE(log.Contains(LogLevel::Info, "Settings store: saving again; earlier changes are saved"));
        Settings::Close();

        EXPECT_TRUE(IntegrityOk(path));
        // Reopening shows that the values come from the file and not from the memory of the store
        // that was just closed.
        ASSERT_TRUE(Settings::Open(path));
        EXPECT_EQ(Settings::GetInt("Coin"), 20);
        EXPECT_EQ(Settings::GetString("IdActive"), "3,9");
        EXPECT_FALSE(Settings::HasKey("MainGun"));
        EXPECT_EQ(Settings::GetInt("HealthBox"), 1);
        Settings::Close();
    }
}

// Order matters in the backlog: the deletion has to take effect before "c" is stored, or catching
// up would wipe "c" too. "a" and "b" must be gone while "c" and "d" survive.
TEST_F(SettingsFailure, AFailedDeleteAllIsCompletedLater) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("a", 1);
    Settings::SetInt("b", 2);
    faults->writeError = SQLITE_IOERR_WRITE;
    Settings::DeleteAll();
    Settings::SetInt("c", 3);
    EXPECT_TRUE(Settings::lastWriteFailed());
    faults->Reset();
    Settings::SetInt("d", 4);
    Settings::Close();
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_EQ(Settings::GetInt("c"), 3);
    EXPECT_EQ(Settings::GetInt("d"), 4);
}

TEST_F(SettingsFailure, SaveRetriesAndCloseReportsWhatIsLost) {
    ASSERT_TRUE(Settings::Open(path));
    faults->writeError = SQLITE_FULL;
    Settings::SetInt("Coin", 5);
    faults->Reset();
    // No new change is made here, so Save itself must retry the pending one.
    Settings::Save();
    EXPECT_FALSE(Settings::lastWriteFailed());
    // The file is queried while the store is still open, so the 5 is known to have been written
    // before Close.
    EXPECT_EQ(Query(path, "SELECT value FROM settings WHERE key = 'Coin'"), std::vector<std::string>{"5"});

    faults->writeError = SQLITE_FULL;
    Settings::SetInt("Coin", 6);
    Settings::SetInt("HealthBox", 2);
    Settings::Save();
    EXPECT_TRUE(Settings::lastWriteFailed());
    // The capture begins after the failed changes and the failed Save, so the single error counted
    // below comes from Close.
    LogCapture log;
    Settings::Close();
    ASSERT_EQ(log.CountLevel(LogLevel::Error), 1u);
    // The two unsaved changes are Coin and HealthBox, one for each key.
    EXPECT_TRUE(StartsWith(log.lines()[0].second, "Settings store: closing with 2 unsaved changes ("));
    faults->Reset();
    ASSERT_TRUE(Settings::Open(path));
    // The 6 was lost with the close; the 5 is what the earlier Save had stored.
    EXPECT_EQ(Settings::GetInt("Coin"), 5);
}

TEST_F(SettingsFailure, AReadOnlyFileIsServedAndChangesStayInMemory) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("Coin", 80);
    Settings::Close();
    // The whole file is kept as bytes, so the comparison at the end would notice any change and
    // not just a different Coin.
    const std::string before = ReadFile(path);

    faults->readOnlyFiles = true;
    LogCapture log;
    // Open returns false because changes cannot be saved, but the stored values are still loaded,
    // as the next check shows.
    EXPECT_FALSE(Settings::Open(path));
    EXPECT_EQ(Settings::GetInt("Coin"), 80);
    Settings::SetInt("Coin", 90);
    Settings::SetString("IdActive", "1");
    EXPECT_TRUE(Settings::lastWriteFailed());
    EXPECT_EQ(Settings::GetInt("Coin"), 90);
    EXPECT_EQ(Settings::GetString("IdActive"), "1");
    ASSERT_GE(log.CountLevel(LogLevel::Error), 1u);
    EXPECT_TRUE(StartsWith(log.lines()[0].second, "Settings store: cannot write \"" + path + "\" ("))
        << log.lines()[0].second;
    // Open has already logged the one error, so the two failing sets after it must add none.
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u) << "writes do not repeat what opening said";
    Settings::Close();
    faults->Reset();
    EXPECT_EQ(ReadFile(path), before);
}

// A real read-only folder: the test drops to an unprivileged user in a child (root may write
// anywhere), where the journal files cannot be created next to the file.
TEST_F(SettingsFailure, AReadOnlyFolderIsServedAndChangesStayInMemory) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("Coin", 80);
    Settings::Close();
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Without write permission on the folder no new file can be created in it, even by the
    // folder's owner, unless that is root.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // This must differ from the codes 0 to 4, which tell the parent which check in the child
    // failed.
    constexpr int kSkip = 77;
    int code = RunInChild([&] {
        // The group is dropped first, because after giving up root the process may no longer
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return kSkip;
        // The setup is only useful if the file can be read and the folder cannot be written, so
        // both are confirmed as the new user before testing.
        if (access(path.c_str(), R_OK) != 0 || access(dir.c_str(), W_OK) == 0) return kSkip;
        LogCapture log;
        if (Settings::Open(path)) return 1;
        if (Settings::GetInt("Coin") != 80) return 2;
        Settings::SetInt("Coin", 90);
        if (!Settings::lastWriteFailed() || Settings::GetInt("Coin") != 90) return 3;
        if (log.CountLevel(LogLevel::Error) != 1) return 4;
        return 0;
    });
    if (code == kSkip) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(code, 0);
    // The owner gets write access to the folder back; the add option leaves the other permission
    // bits as they are.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    // The child's 90 lived only in its own memory, so the file still holds 80.
    EXPECT_EQ(Query(path, "SELECT value FROM settings WHERE key = 'Coin'"), std::vector<std::string>{"80"});
}

// A real full disk, as the kernel reports it: a file size limit in a child process.
TEST_F(SettingsFailure, AFullDiskKeepsTheFileIntact) {
    // The size limit and the ignored signal affect a whole process, so they are confined to a
    // child and cannot disturb other tests.
    int code = RunInChild([&] {
        if (!Settings::Open(path)) return 1;
        Settings::SetInt("Coin", 1);
        // Writing past the limit raises SIGXFSZ, which kills the process by default. With it
        // ignored, the write returns an error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        LogCapture log;
        // 1 << 20 is 1,048,576 bytes, sixteen times the limit of 65,536, so this value cannot fit
        // in the file.
        const std::string big(1 << 20, 'x');
        Settings::SetString("big", big);
        if (!Settings::lastWriteFailed()) return 3;
        if (Settings::GetString("big") != big) return 4;
        if (log.CountLevel(LogLevel::Error) != 1) return 5;
        // A small change must still be saved although the big one before it could not be, so one
        // oversized value does not block the rest.
        Settings::SetInt("Coin", 2);
        if (Settings::lastWriteFailed()) return 6;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(IntegrityOk(path));
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_EQ(Settings::GetInt("Coin"), 2);
    // The big value was readable in the child's memory but never became part of the file, while
    // the later Coin did.
    EXPECT_FALSE(Settings::HasKey("big"));
}

}  // namespace
}  // namespace bw::test
