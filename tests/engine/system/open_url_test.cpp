// Opening addresses: what is refused, what reaches the opener, and that the opener gets the
// address as one argument with no shell in between.
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace bw {
namespace {

namespace fs = std::filesystem;

// Replaces the opener with a handler that records each address, so these tests start no program.
// The handler holds a pointer to the fixture, so TearDown must remove it before the fixture is
// destroyed.
class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        System::SetOpenUrlHandlerForTests([this](const std::string& url) {
            opened.push_back(url);
            return handlerResult;
        });
    }
    void TearDown() override { System::SetOpenUrlHandlerForTests(nullptr); }

    std::vector<std::string> opened;
    // Read through the fixture at each call, not copied when the handler is installed, so a test
    // can still change it after SetUp.
    bool handlerResult = true;
};

TEST_F(OpenUrlTest, MalformedOrForeignAddressesAreRefused) {
    // The entry with a NUL byte passes its length, 20 characters of address plus the NUL and "x",
    // because a plain literal would end at the NUL and become an acceptable address. The last
    // entry is well formed and fails on length alone, at 5020 characters.
    const std::string rejected[] = {
        "",
        "market",                            // no scheme
        "://details",                        // empty scheme
        "1http://example.com",               // scheme must start with a letter
        "market://x; rm -rf /",              // whitespace
        "market://details?id=a b",
        "https://example.com/\n",            // control characters
        std::string("https://example.com/\0x", 22),
        "https://example.com/\x7f",
        "\thttps://example.com",
        " https://example.com",
        "https://example.com/\xC3\xA9",      // not plain ASCII
        "https://example.com/\"quoted\"",    // characters an address cannot hold
        "https://example.com/`id`",
        "https://example.com/<a>",
        "https://example.com/a\\b",
        "https://example.com/%zz",           // broken escapes
        "https://example.com/%4",
        "javascript:alert(1)",               // schemes not allowed
        "file:///etc/passwd",
        "ftp://example.com",
        "market:",                           // nothing after the scheme
        "https://",                          // no host
        "http:example.com",
        "https:///path",
        std::string("https://example.com/") + std::string(5000, 'a'),
    };
    for (const std::string& url : rejected) {
        LogCapture log;
        EXPECT_FALSE(System::IsAllowedURL(url)) << url;
        EXPECT_FALSE(System::OpenURL(url)) << url;
        // The capture spans both calls above, so one warning is the total for checking and opening
        // together.
        EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1u) << url;
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(OpenUrlTest, WellFormedAddressesReachTheOpenerUnchanged) {
    // Upper case in scheme and host, a scheme without slashes, and characters special to a shell
    // all pass as they are.
    const std::vector<std::string> accepted = {
        "market://details?id=com.example.game",
        "https://example.com/path?q=1&r=a%20b#frag",
        "HTTP://EXAMPLE.COM",
        "mailto:someone@example.com",
        "https://example.com/a;b=$(c)'d'!*,+[]~",
    };
    for (const std::string& url : accepted) {
        LogCapture log;
        EXPECT_TRUE(System::OpenURL(url)) << url;
        EXPECT_TRUE(log.lines().empty()) << url;
    }
    // Compares order and exact text, so an address that was lower-cased, re-escaped or delivered
    // twice would fail here.
    EXPECT_EQ(opened, accepted);
}

TEST_F(OpenUrlTest, AnOpenerThatFailsIsReported) {
    handlerResult = false;
    LogCapture log;
    EXPECT_FALSE(System::OpenURL("market://details?id=com.example.game"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "OpenURL: the opener failed for \"market://details?id=com.example.game\""));
}

// The newline must come out as the four characters \x0a. Written raw, it would end the warning
// early and leave "[error] fake" looking like a log line of its own.
TEST_F(OpenUrlTest, RejectedAddressesCannotForgeLogLines) {
    LogCapture log;
    EXPECT_FALSE(System::OpenURL("https://x/\n[error] fake"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "OpenURL: rejected address \"https://x/\\x0a[error] fake\""));
}

// The real opener path, with a stand-in xdg-open on PATH that records its arguments.
class OpenUrlSpawnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With no handler set, OpenURL goes on to start xdg-open.
        System::SetOpenUrlHandlerForTests(nullptr);
        std::string pattern = (fs::temp_directory_path() / "bulwark-open-XXXXXX").string();
        // mkdtemp replaces the X characters in place, which is why the pattern is a writable
        // string and is copied to dir afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Saved before the overwrite below. An empty optional means PATH was not set at all, which
        // TearDown restores with unsetenv and not with an empty value.
        if (const char* path = std::getenv("PATH")) savedPath = path;
        // PATH holds this folder and nothing else, so an xdg-open installed on the machine cannot
        // be found. The script therefore names /bin/sh and /bin/mv by full path.
        setenv("PATH", dir.c_str(), 1);
    }
    void TearDown() override {
        if (savedPath) setenv("PATH", savedPath->c_str(), 1);
        else unsetenv("PATH");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void InstallOpener() {
        fs::path opener = dir / "xdg-open";
        // Prints its argument count and first argument, then renames the file in one step.
        std::ofstream(opener) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$#\" \"$1\" > \"$0.out.tmp\" && /bin/mv \"$0.out.tmp\" \"$0.out\"\n";
        // The stream above is a temporary, closed at the end of its statement, so the script is
        // fully written before it is made executable and run.
        chmod(opener.c_str(), 0755);
    }

    // Polls for up to 500 times 10 ms, about 5 seconds, as OpenURL's return does not show that the
    // script has finished. The script renames its output into place, so once the file exists it is
    // complete. After a timeout the stream fails to open and the result is an empty string, which
    // fails the caller's comparison.
    std::string WaitForOutput() {
        fs::path out = dir / "xdg-open.out";
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
    std::optional<std::string> savedPath;
};

TEST_F(OpenUrlSpawnTest, TheOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
    InstallOpener();
    // A shell would cut this at ";" and "&" and expand the "$" parts. The expected "1" is the
    // script's argument count, followed by the address untouched.
    const std::string url = "https://example.com/a;touch$IFS$(echo%20pwned)&b='x'";
    ASSERT_TRUE(System::OpenURL(url));
    EXPECT_EQ(WaitForOutput(), "1\n" + url + "\n");
}

// InstallOpener is not called, so the only folder on PATH is empty and the start itself fails.
TEST_F(OpenUrlSpawnTest, AMissingOpenerIsReported) {
    LogCapture log;
    EXPECT_FALSE(System::OpenURL("market://details?id=com.example.game"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "OpenURL: could not start xdg-open: No such file or directory"));
}

}  // namespace
}  // namespace bw
