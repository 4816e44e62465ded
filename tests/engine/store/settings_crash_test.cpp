// A writer process is killed with SIGKILL at random moments while it commits increasing
// values; after every kill the file must pass integrity_check and hold at least the last
// value the writer reported as committed. BULWARK_STORE_KILLS sets the number of kills.
#include "platform/settings.h"
#include "store_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace bw::test {
namespace {

constexpr const char* kCounter = "counter";
constexpr const char* kText = "text";
constexpr int kWriterFailed = 3;

int KillCount() {
    const char* value = std::getenv("BULWARK_STORE_KILLS");
    int count = value ? std::atoi(value) : 0;
    return count > 0 ? count : 30;
}

std::string TextFor(int n) { return "value-" + std::to_string(n); }

int NumberIn(const std::string& text) {
    return text.rfind("value-", 0) == 0 ? std::atoi(text.c_str() + 6) : -1;
}

// The child: continues the sequence from what the file holds and reports each number once
// both of its writes have returned.
[[noreturn]] void Writer(const std::string& path, int reportFd) {
    Settings::Open(path);
    for (int next = Settings::GetInt(kCounter, 0) + 1;; ++next) {
        Settings::SetInt(kCounter, next);
        Settings::SetString(kText, TextFor(next));
        if (Settings::lastWriteFailed()) _exit(kWriterFailed);
        if (write(reportFd, &next, sizeof next) != sizeof next) _exit(kWriterFailed);
    }
}

// Reads every report the writer made before it died; returns the last one, or `last`.
int DrainReports(int fd, int last) {
    int value = 0;
    ssize_t got;
    while ((got = read(fd, &value, sizeof value)) == sizeof value) last = value;
    return last;
}

// Blocks until the writer reports its first commit (or dies, or 30 s pass).
bool WaitForReport(int fd, int& last) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 30000) != 1) return false;
    int value = 0;
    if (read(fd, &value, sizeof value) != sizeof value) return false;
    last = value;
    return true;
}

using SettingsCrash = StoreFolder;

TEST_F(SettingsCrash, AKilledWriterNeverLosesACommittedValue) {
    const int kills = KillCount();
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> delayMicros(0, 5000);
    int reported = 0;   // highest number the writer said was committed
    int counterFloor = 0, textFloor = 0;  // what earlier reopenings found (durable since)

    for (int round = 0; round < kills; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            Writer(path, fds[1]);
        }
        close(fds[1]);
        // Two kills in three land among the writes, the others anywhere from start-up on
        // (while the file is opened, checked, recovered).
        if (round % 3 != 0) {
            ASSERT_TRUE(WaitForReport(fds[0], reported)) << "the writer never committed";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself (exit " << WEXITSTATUS(status) << ")";
        reported = DrainReports(fds[0], reported);
        close(fds[0]);

        SCOPED_TRACE("kill " + std::to_string(round) + ", last reported " + std::to_string(reported));
        if (!fs::exists(path)) {
            ASSERT_EQ(reported, 0) << "reported values but there is no file";
            continue;
        }
        ASSERT_TRUE(IntegrityOk(path)) << Query(path, "PRAGMA integrity_check")[0];
        ASSERT_TRUE(Settings::Open(path));
        int counter = Settings::GetInt(kCounter, 0);
        int text = Settings::HasKey(kText) ? NumberIn(Settings::GetString(kText)) : 0;
        Settings::Close();
        int floor = std::max(reported, counterFloor);
        ASSERT_GE(counter, floor) << "a committed counter was lost";
        ASSERT_LE(counter, floor + 1) << "the counter holds a value that was never written";
        ASSERT_GE(text, std::max(reported, textFloor)) << "a committed text was lost";
        ASSERT_LE(text, counter) << "the text is ahead of the counter it follows";
        counterFloor = counter;
        textFloor = text;
    }
    EXPECT_TRUE(FilesStartingWith("profile.db.corrupt-").empty());
    std::printf("%d kills, final counter %d\n", kills, counterFloor);
}

}  // namespace
}  // namespace bw::test
