// Multi-key transactions: the writes of one reach the file together or not at all, a
// transaction that ends without Commit puts memory and file back, inner ones join the outer,
// a failed commit keeps the values in memory and saves them later, and a writer killed at
// any moment of a wave end (coins and the map counter) leaves the profile wholly before or
// wholly after that wave.
#include "fault_vfs.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "store_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace bw::test {
namespace {

class SettingsTransaction : public FaultyStoreFolder {
protected:
    // Every row of the file as "key=kind:value", read behind the store's back.
    std::vector<std::string> FileRows() const {
        // quote() puts text in quotes, so the number 90 and the text '90' give different rows. The
        // fixed order lets a test compare the whole file as one list.
        return Query(path, "SELECT key || '=' || kind || ':' || quote(value) FROM settings ORDER BY key");
    }
};

// What the store serves for a fixed set of keys (absent keys included), as text.
std::map<std::string, std::string> Served(const std::vector<std::string>& keys) {
    std::map<std::string, std::string> out;
    for (const std::string& key : keys) {
        // The type is found by asking each getter with a default of -999: the one that returns
        // something else holds the value. The baseline gives "int 10" for Coin and "float
        // 0.500000" for ratio. A stored -999 would be taken for text, so the tests do not use it.
        if (!Settings::HasKey(key)) out[key] = "absent";
        else if (Settings::GetInt(key, -999) != -999) out[key] = "int " + std::to_string(Settings::GetInt(key));
        else if (Settings::GetFloat(key, -999.f) != -999.f) out[key] = "float " + std::to_string(Settings::GetFloat(key));
        else out[key] = "text " + Settings::GetString(key);
    }
    return out;
}

// "desert" and "new" are not in the baseline, so a key that a change added is noticed when it
// stays behind. "later", written by a test below, is left out so that it does not disturb the
// comparison.
const std::vector<std::string> kKeys = {"Coin", "city", "desert", "IdActive", "ratio", "new"};

void Baseline() {
    Settings::SetInt("Coin", 10);
    Settings::SetInt("city", 1);
    Settings::SetString("IdActive", "1,2");
    Settings::SetFloat("ratio", 0.5f);
}

TEST_F(SettingsTransaction, TheWritesReachTheFileTogetherAtCommit) {
    ASSERT_TRUE(Settings::Open(path));
    Baseline();
    const auto before = FileRows();
    {
        Settings::Transaction wave;
        Settings::SetInt("Coin", 90);
        Settings::SetInt("city", 2);
        Settings::SetString("IdActive", "1,2,3");
        EXPECT_EQ(Settings::GetInt("Coin"), 90) << "reads inside see the transaction's writes";
        EXPECT_EQ(FileRows(), before) << "nothing reaches the file before Commit";
        EXPECT_TRUE(wave.Commit());
        EXPECT_FALSE(Settings::lastWriteFailed());
    }
    // ratio was not part of the transaction and must still be there. The capitals come first
    // because SQLite compares keys by their bytes.
    EXPECT_EQ(FileRows(), (std::vector<std::string>{"Coin=0:90", "IdActive=2:'1,2,3'", "city=0:2", "ratio=1:0.5"}));
    Settings::Close();
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_EQ(Settings::GetInt("Coin"), 90);
    EXPECT_EQ(Settings::GetInt("city"), 2);
    EXPECT_EQ(Settings::GetString("IdActive"), "1,2,3");
}

struct Changes {
    const char* name;
    void (*body)();
};

// Each body starts from Baseline and runs both with and without a commit. Undoing must go back to
// the state before the transaction, not one write back: with Coin written as 1 and then 2, the
// value to return to is 10. Deleting city and writing it as a float must likewise end as the int 1
// again.
const Changes kChanges[] = {
    {"a new key", [] { Settings::SetInt("new", 5); }},
    {"a changed key", [] { Settings::SetInt("Coin", 500); }},
    {"a key written twice", [] { Settings::SetInt("Coin", 1); Settings::SetInt("Coin", 2); }},
    {"a changed type", [] { Settings::SetString("Coin", "many"); }},
    {"a deleted key", [] { Settings::DeleteKey("city"); }},
    {"a deleted then rewritten key", [] { Settings::DeleteKey("city"); Settings::SetFloat("city", 2.5f); }},
    {"every key deleted", [] { Settings::DeleteAll(); }},
    {"every key deleted then some written", [] {
         // Written after the clearing, these two must outlive it when committed, while city,
         // IdActive and ratio stay gone.
         Settings::DeleteAll();
         Settings::SetInt("new", 1);
         Settings::SetInt("Coin", 3);
     }},
    {"a mix", [] {
         Settings::SetInt("Coin", 70);
         Settings::DeleteKey("ratio");
         Settings::SetString("desert", "x");
     }},
};

TEST_F(SettingsTransaction, WithoutCommitMemoryAndFileAreAsBefore) {
    for (const Changes& change : kChanges) {
        SCOPED_TRACE(change.name);
        // Every round ends with Close, so no open store loses its file here. A clean close leaves
        // no journal, so removing the main file is enough to start empty.
        std::remove(path.c_str());
        ASSERT_TRUE(Settings::Open(path));
        Baseline();
        const auto served = Served(kKeys);
        const auto rows = FileRows();
        {
            // There is no Commit in this block, so the end of the scope undoes the change.
            Settings::Transaction abandoned;
            change.body();
            // Without this check a body that changed nothing would pass the comparisons below.
            EXPECT_NE(Served(kKeys), served) << "the change is visible inside";
        }
        EXPECT_EQ(Served(kKeys), served);
        EXPECT_EQ(FileRows(), rows);
        // A later write does not carry the abandoned change to the file.
        Settings::SetInt("later", 1);
        // Reopening compares what was really stored, after an ordinary write has had the chance to
        // carry leftovers along.
        Settings::Close();
        ASSERT_TRUE(Settings::Open(path));
        EXPECT_EQ(Served(kKeys), served);
        Settings::Close();
    }
}

TEST_F(SettingsTransaction, CommittedChangesOfEveryShapeSurviveReopen) {
    for (const Changes& change : kChanges) {
        SCOPED_TRACE(change.name);
        std::remove(path.c_str());
        ASSERT_TRUE(Settings::Open(path));
        Baseline();
        {
            Settings::Transaction t;
            change.body();
            EXPECT_TRUE(t.Commit());
        }
        // What memory serves after the commit is the expected result, so each shape is checked for
        // memory and file agreeing without a table of values.
        const auto served = Served(kKeys);
        Settings::Close();
        ASSERT_TRUE(Settings::Open(path));
        EXPECT_EQ(Served(kKeys), served);
        Settings::Close();
    }
}

struct Nesting {
    const char* name;
    bool innerCommits, outerCommits;
    int coin, city;  // what is served and stored afterwards (baseline 10 and 1)
};

TEST_F(SettingsTransaction, AnInnerTransactionJoinsTheOuter) {
    // The outer decides for both: when it does not commit, even a committed inner write is undone
    // and 10 and 1 return. An inner one without Commit loses just its own write, so the outer can
    // still store Coin 20 with city at 1.
    const Nesting cases[] = {
        {"both commit", true, true, 20, 2},
        {"inner commits, outer does not", true, false, 10, 1},
        {"inner does not, outer commits", false, true, 20, 1},
        {"neither commits", false, false, 10, 1},
    };
    for (const Nesting& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        ASSERT_TRUE(Settings::Open(path));
        Baseline();
        const auto rows = FileRows();
        {
            Settings::Transaction outer;
            Settings::SetInt("Coin", 20);
            {
                Settings::Transaction inner;
                Settings::SetInt("city", 2);
                EXPECT_EQ(Settings::GetInt("Coin"), 20);
                if (c.innerCommits) {
                    EXPECT_TRUE(inner.Commit()) << "an inner commit joins the outer";
                }
            }
            // The inner transaction has ended at the brace above, so an uncommitted city is
            // already back at 1 while the outer is still open.
            EXPECT_EQ(Settings::GetInt("city"), c.innerCommits ? 2 : 1);
            EXPECT_EQ(FileRows(), rows) << "an inner commit writes nothing";
            if (c.outerCommits) {
                EXPECT_TRUE(outer.Commit());
            }
        }
        EXPECT_EQ(Settings::GetInt("Coin"), c.coin);
        EXPECT_EQ(Settings::GetInt("city"), c.city);
        Settings::Close();
        // The values just checked came from memory. After this reopen the same ones must come from
        // the file.
        ASSERT_TRUE(Settings::Open(path));
        EXPECT_EQ(Settings::GetInt("Coin"), c.coin);
        EXPECT_EQ(Settings::GetInt("city"), c.city);
        Settings::Close();
    }
}

TEST_F(SettingsTransaction, AFailedCommitKeepsTheValuesAndSavesThemLater) {
    const std::pair<const char*, int> cases[] = {{"disk full", SQLITE_FULL}, {"write error", SQLITE_IOERR_WRITE}};
    for (auto [name, code] : cases) {
        SCOPED_TRACE(name);
        std::remove(path.c_str());
        ASSERT_TRUE(Settings::Open(path));
        Baseline();
        const auto rows = FileRows();
        LogCapture log;
        // The fault starts after the baseline is stored, so the commit is the first write to meet
        // it.
        faults->writeError = code;
        {
            Settings::Transaction wave;
            Settings::SetInt("Coin", 90);
            Settings::SetInt("city", 2);
            Settings::DeleteKey("ratio");
            EXPECT_FALSE(wave.Commit());
        }
        // The transaction object is gone by now. After a failed Commit its end must not roll back,
        // unlike a transaction that never tried: the player keeps 90 coins in memory, and the
        // store remembers that they are still to be saved.
        EXPECT_TRUE(Settings::lastWriteFailed());
        EXPECT_TRUE(Settings::hasUnsavedChanges());
        EXPECT_EQ(Settings::GetInt("Coin"), 90) << "kept in memory";
        EXPECT_EQ(Settings::GetInt("city"), 2);
        EXPECT_FALSE(Settings::HasKey("ratio"));
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u);
        // The fault is lifted before the file is read and before the next write, which has to
        // succeed.
        faults->Reset();
        EXPECT_EQ(FileRows(), rows) << "none of it reached the file";
        Settings::SetInt("HealthBox", 1);  // the next write that works carries them
        // Nothing is left to save, so the write of one unrelated key also carried Coin, city and
        // the removal of ratio. The reopen below confirms all three.
        EXPECT_FALSE(Settings::hasUnsavedChanges());
        Settings::Close();
        ASSERT_TRUE(Settings::Open(path));
        EXPECT_EQ(Settings::GetInt("Coin"), 90);
        EXPECT_EQ(Settings::GetInt("city"), 2);
        EXPECT_FALSE(Settings::HasKey("ratio"));
        Settings::Close();
    }
}

TEST_F(SettingsTransaction, InMemoryItCommitsAndRollsBack) {
    Settings::OpenInMemory();
    Settings::SetInt("Coin", 1);
    {
        Settings::Transaction t;
        Settings::SetInt("Coin", 2);
    }
    EXPECT_EQ(Settings::GetInt("Coin"), 1);
    {
        Settings::Transaction t;
        Settings::SetInt("Coin", 3);
        EXPECT_TRUE(t.Commit());
    }
    EXPECT_EQ(Settings::GetInt("Coin"), 3);
    // Memory was asked for here, so no file is waiting for the committed value and it does not
    // count as unsaved.
    EXPECT_FALSE(Settings::hasUnsavedChanges());
}

TEST_F(SettingsTransaction, OtherThreadsSeeAllOrNothing) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("Coin", 10);
    Settings::SetInt("city", 1);
    // Atomic because it is looked at while the reader may be running. The two plain ints are read
    // only after join.
    std::atomic<bool> read{false};
    int seenCoin = 0, seenCity = 0;
    std::thread reader;
    {
        Settings::Transaction wave;
        Settings::SetInt("Coin", 90);
        reader = std::thread([&] {
            seenCoin = Settings::GetInt("Coin");
            seenCity = Settings::GetInt("city");
            read = true;
        });
        // This gives the reader time to reach its first read. If it were let through now, it would
        // see Coin 90 with city still 1, a half-finished wave.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(read) << "the reader waits for the transaction";
        Settings::SetInt("city", 2);
        EXPECT_TRUE(wave.Commit());
    }
    // The reader waits for the transaction, so joining before Commit would leave both threads
    // waiting for each other.
    reader.join();
    EXPECT_EQ(seenCoin, 90);
    EXPECT_EQ(seenCity, 2);
}

TEST_F(SettingsTransaction, ClosingInsideATransactionDropsIt) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("Coin", 10);
    {
        Settings::Transaction t;
        Settings::SetInt("Coin", 90);
        // Close drops the open transaction while its object is still in scope. The next write goes
        // to memory, and the late Commit must return false and not take that write to the file.
        Settings::Close();
        Settings::SetInt("memory", 1);
        EXPECT_FALSE(t.Commit());
    }
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_EQ(Settings::GetInt("Coin"), 10);
    EXPECT_FALSE(Settings::HasKey("memory"));
}

// One wave end as the game does it: the pay and the map counter in one transaction.
void WaveEnd(int reward) {
    // The old values are read inside the transaction too, so no other thread can change them
    // between the reading and the writing.
    Settings::Transaction wave;
    Settings::SetInt("Coin", Settings::GetInt("Coin") + reward);
    Settings::SetInt("city", Settings::GetInt("city") + 1);
    wave.Commit();
}

// Before: 100 coins, map 3. After one wave end paying 80: 180 coins, map 4.
testing::AssertionResult WhollyBeforeOrAfter(const std::string& path) {
    // The check comes before Open, because Open would move a damaged file aside and put a fresh
    // one in its place, hiding the damage.
    if (!IntegrityOk(path)) return testing::AssertionFailure() << "integrity_check failed";
    if (!Settings::Open(path)) return testing::AssertionFailure() << "cannot reopen";
    int coin = Settings::GetInt("Coin"), city = Settings::GetInt("city");
    Settings::Close();
    // A mixed pair such as 180 coins on map 3 fails: paid, but not counted.
    if ((coin == 100 && city == 3) || (coin == 180 && city == 4)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "coin " << coin << ", city " << city;
}

TEST_F(SettingsTransaction, AKillBetweenTheTwoWritesOfAWaveEndLeavesItBefore) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("Coin", 100);
    Settings::SetInt("city", 3);
    // Closed before fork, since an SQLite connection must not be carried into a child process. The
    // child opens its own.
    Settings::Close();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        Settings::Open(path);
        Settings::Transaction wave;
        Settings::SetInt("Coin", Settings::GetInt("Coin") + 80);
        char one = 1;
        // The byte tells the parent that the first write is done and the second has not begun.
        // pause then holds the transaction open until the kill. _exit leaves without running the
        // parent's exit handlers in the child.
        if (write(fds[1], &one, 1) != 1) _exit(3);  // between the two writes: kill me here
        pause();
        _exit(4);
    }
    // With the parent's copy of the write end closed, a child that dies early ends the poll at
    // once instead of letting it run for 30 seconds.
    close(fds[1]);
    pollfd waiting{fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 30000), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    // Tells the intended kill from a child that left through one of its _exit calls.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(WhollyBeforeOrAfter(path));
    ASSERT_TRUE(Settings::Open(path));
    // The helper would also accept 180 coins on map 4. A kill inside the transaction allows just
    // the state before it.
    EXPECT_EQ(Settings::GetInt("Coin"), 100) << "the wave is neither paid nor counted";
}

// The writer dies at each of its file writes, syncs and truncations in turn, through the
// commit and the checkpoint that follows it, until a run gets through all of them.
TEST_F(SettingsTransaction, AKillAtAnyFileCallOfAWaveEndLeavesItWhollyBeforeOrAfter) {
    int outcomes[2] = {0, 0};  // before, after
    int call = 1;
    // The loop has no limit of its own: it ends with the first run that no kill interrupts, or
    // fails once 200 calls were not enough.
    for (;; ++call) {
        SCOPED_TRACE("killed at file call " + std::to_string(call));
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path(), ec);
        faults->Reset();
        ASSERT_TRUE(Settings::Open(path));
        Settings::SetInt("Coin", 100);
        Settings::SetInt("city", 3);
        Settings::Close();
        int code = RunInChild([&]() -> int {
            Settings::Open(path);
            // Opening makes file calls of its own, so the count restarts here and call 1 is the
            // first one of the wave end.
            faults->calls = 0;
            faults->killAtCall = call;
            WaveEnd(80);
            // The checkpoint runs after Commit has returned. Without the wait the child would
            // leave first, and the file calls of the checkpoint would not be tried.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the checkpoint
            faults->killAtCall = 0;
            // _Exit skips destructors and exit handlers, so the child ends without a Close. Code 0
            // requires that the wave was paid in memory.
            std::_Exit(Settings::GetInt("Coin") == 180 ? 0 : 5);
        });
        faults->Reset();
        ASSERT_TRUE(code == 0 || code == -SIGKILL) << "child ended with " << code;
        ASSERT_TRUE(WhollyBeforeOrAfter(path));
        ASSERT_TRUE(Settings::Open(path));
        // The comparison serves as the index: 100 coins count in slot 0, 180 in slot 1. The helper
        // has already ruled out mixed states.
        ++outcomes[Settings::GetInt("Coin") == 180];
        Settings::Close();
        if (code == 0) break;
        ASSERT_LT(call, 200) << "the wave end never got through";
    }
    // Both counts must be above zero, or the kills would have covered just one side of the commit.
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0) << "a kill after the commit keeps the wave";
    // The loop ends on the clean run, so the kills are call - 1, while the two outcomes together
    // add up to call.
    std::printf("%d kills and a clean run: %d left it before, %d after\n", call - 1, outcomes[0], outcomes[1]);
}

}  // namespace
}  // namespace bw::test
