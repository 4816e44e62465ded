// Log lines: exact texts on stderr and in captures, level filtering, level names.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <thread>

namespace bw {
namespace {

using Lines = std::vector<std::pair<LogLevel, std::string>>;

// Log::SetLevel changes a level that outlives the test, so TearDown puts Info back. Without it, a
// test that ended at Error would make later tests lose their Info and Warning lines, since they
// count on Info without setting it.
class LogTest : public ::testing::Test {
protected:
    void TearDown() override { Log::SetLevel(LogLevel::Info); }
};

TEST_F(LogTest, TextsReachStderrAndCapturesVerbatim) {
    // Braces and percent signs are text, not format directives.
    const std::string awkward = "Can't find {} %s {0} in \"Gun\"";
    // The capture object and the stderr redirection are independent, so one round of calls can be
    // checked against both.
    LogCapture capture;
    testing::internal::CaptureStderr();
    Log::Info("Wave 1");
    Log::Warning(awkward);
    // An empty text is still a line: stderr gets the prefix, its trailing space and the newline,
    // and the capture gets an entry with an empty string.
    Log::Error("");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[info] Wave 1\n[warning] " + awkward + "\n[error] \n");
    EXPECT_EQ(capture.lines(),
              (Lines{{LogLevel::Info, "Wave 1"}, {LogLevel::Warning, awkward}, {LogLevel::Error, ""}}));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, awkward));
    EXPECT_FALSE(capture.Contains(LogLevel::Error, awkward)) << "the level is part of the match";
    EXPECT_FALSE(capture.Contains(LogLevel::Info, "Wave")) << "texts match exactly, not by prefix";
}

// Captures nest. A line logged while both are alive goes to both, so the outer one ends up with
// four lines while the inner one saw just two.
TEST_F(LogTest, CapturesSeeOnlyTheirLifetimeAndCountRepeats) {
    LogCapture outer;
    Log::Info("before");
    {
        LogCapture inner;
        Log::Info("during");
        Log::Info("during");
        EXPECT_EQ(inner.Count(LogLevel::Info, "during"), 2u);
        EXPECT_FALSE(inner.Contains(LogLevel::Info, "before"));
        // Clear empties the inner capture alone; the outer list checked at the end still holds
        // both "during" lines.
        inner.Clear();
        EXPECT_TRUE(inner.lines().empty());
    }
    Log::Info("after");
    EXPECT_EQ(outer.lines(), (Lines{{LogLevel::Info, "before"},
                                    {LogLevel::Info, "during"},
                                    {LogLevel::Info, "during"},
                                    {LogLevel::Info, "after"}}));
}

TEST_F(LogTest, LinesBelowTheMinimumAreDropped) {
    struct Case {
        LogLevel minimum;
        Lines expected;
    };
    const Case cases[] = {
        {LogLevel::Info, {{LogLevel::Info, "i"}, {LogLevel::Warning, "w"}, {LogLevel::Error, "e"}}},
        {LogLevel::Warning, {{LogLevel::Warning, "w"}, {LogLevel::Error, "e"}}},
        {LogLevel::Error, {{LogLevel::Error, "e"}}},
    };
    for (const Case& c : cases) {
        Log::SetLevel(c.minimum);
        EXPECT_EQ(Log::Level(), c.minimum);
        // A new capture for each case keeps lines from the previous minimum out of the comparison.
        LogCapture capture;
        testing::internal::CaptureStderr();
        Log::Info("i");
        Log::Warning("w");
        Log::Error("e");
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(capture.lines(), c.expected);
        // Both sides are booleans: with a minimum of Warning the search finds nothing and the
        // comparison is false == false.
        EXPECT_EQ(err.find("[info]") != std::string::npos, c.minimum == LogLevel::Info);
    }
}

TEST_F(LogTest, ParseLevelKnowsTheThreeNames) {
    const std::pair<const char*, LogLevel> valid[] = {
        {"info", LogLevel::Info}, {"warning", LogLevel::Warning}, {"error", LogLevel::Error},
        {"ERROR", LogLevel::Error}, {"Warning", LogLevel::Warning}};
    for (const auto& [name, level] : valid) {
        // Start from a level other than the expected one, so that a call returning true without
        // writing the result fails. For "info" the start is Error, for the others Info.
        LogLevel out = level == LogLevel::Info ? LogLevel::Error : LogLevel::Info;
        EXPECT_TRUE(Log::ParseLevel(name, out)) << name;
        EXPECT_EQ(out, level) << name;
    }
    // Near misses show that the whole name has to match: a trailing space, an extra letter or a
    // shortened form is refused.
    for (const char* name : {"", "warn", "debug", "info ", "errors", "inf"}) {
        LogLevel out = LogLevel::Warning;
        EXPECT_FALSE(Log::ParseLevel(name, out)) << '"' << name << '"';
        EXPECT_EQ(out, LogLevel::Warning) << "left alone when the name is unknown";
    }
}

TEST_F(LogTest, LinesFromSeveralThreadsAreAllCaptured) {
    LogCapture capture;
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) Log::Warning("thread " + std::to_string(t));
        });
    // Join before reading, so that no thread is still adding lines when they are counted.
    for (std::thread& thread : threads) thread.join();
    // The text is dropped; the call is needed to end the redirection begun above.
    testing::internal::GetCapturedStderr();
    // 4 threads times 250 lines give 1000. The total shows that no line was lost, and the counts
    // per thread show that no text was damaged or credited to another thread.
    ASSERT_EQ(capture.lines().size(), 1000u);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(capture.Count(LogLevel::Warning, "thread " + std::to_string(t)), 250u);
}

}  // namespace
}  // namespace bw
