#pragma once
// A fuzz target's harness doubles as a test: the same function that libFuzzer calls (built
// with BULWARK_FUZZ_MAIN) gives a one-line answer for each input of the target's corpus, and
// the replay test checks every answer against the corpus's answers.txt ("<file>\t<answer>"
// per line). BULWARK_FUZZ_RECORD=1 writes answers.txt from the current answers instead: review
// its diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

// BULWARK_FUZZ_TARGET(Suite, answer, "fuzz_corpus/x"): in a fuzz build the libFuzzer entry
// point calling `answer`; in the test suite the test Suite.EveryInputGivesItsRecordedAnswer,
// which replays the corpus folder beside the harness (BULWARK_HARNESS_DIR, set by bulwark_test).
#ifdef BULWARK_FUZZ_MAIN
#define BULWARK_FUZZ_TARGET(suite, answer, corpus)                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {         \
        answer(std::string_view(reinterpret_cast<const char*>(data), size));          \
        return 0;                                                                      \
    }
#else
#ifndef BULWARK_HARNESS_DIR
#error "a fuzz harness must be named *_fuzz.cpp in a bulwark_test, which gives it BULWARK_HARNESS_DIR"
#endif
#define BULWARK_FUZZ_TARGET(suite, answer, corpus)                                      \
    TEST(suite, EveryInputGivesItsRecordedAnswer) {                                     \
        bw::test::ReplayCorpus(std::filesystem::path(BULWARK_HARNESS_DIR) / corpus, answer); \
    }
#endif

namespace bw::test {

/// An answer on one line, short enough to read in a diff.
inline std::string OneLineAnswer(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (text.size() > 240) text = text.substr(0, 240) + "...";
    return text;
}

/// Replays every file of `dir` (but answers.txt) through `answer` and compares.
inline void ReplayCorpus(const std::filesystem::path& dir, const std::function<std::string(std::string_view)>& answer) {
    namespace fs = std::filesystem;
    const fs::path answersFile = dir / "answers.txt";
    std::map<std::string, std::string> expected;
    {
        std::ifstream in(answersFile);
        for (std::string line; std::getline(in, line);) {
            auto tab = line.find('\t');
            if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
        }
    }
    std::map<std::string, std::string> got;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "answers.txt" || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        got[name] = OneLineAnswer(answer(bytes));
    }
    ASSERT_GE(got.size(), 5u) << "a corpus of a few inputs at least in " << dir;
    if (const char* record = std::getenv("BULWARK_FUZZ_RECORD"); record && std::string(record) == "1") {
        std::ofstream out(answersFile, std::ios::trunc);
        for (const auto& [name, text] : got) out << name << '\t' << text << '\n';
        return;
    }
    for (const auto& [name, text] : got) {
        auto it = expected.find(name);
        if (it == expected.end()) {
            ADD_FAILURE() << name << ": no recorded answer (got \"" << text << "\")";
            continue;
        }
        EXPECT_EQ(text, it->second) << name;
    }
    for (const auto& [name, text] : expected)
        EXPECT_TRUE(got.count(name)) << name << ": recorded but not in the corpus";
}

}  // namespace bw::test
