// The settings store against a real file: values and types survive a reopen, every write is
// in the file before the call returns, and a damaged file is moved aside.
#include "platform/settings.h"
#include "platform/system.h"
#include "store_test_support.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <variant>

namespace bw::test {
namespace {

using Stored = std::variant<int, float, std::string>;

// The alternative held in value is part of the expectation: an int 5 and a float 5 are different
// entries, and ExpectStored checks the kind as well as the number.
struct Entry {
    std::string key;
    Stored value;
};

void Write(const Entry& entry) {
    // get_if gives null for an alternative that is not held, so exactly one setter runs. By the
    // last branch only the string is left, and std::get cannot throw there.
    if (auto* i = std::get_if<int>(&entry.value)) Settings::SetInt(entry.key, *i);
    else if (auto* f = std::get_if<float>(&entry.value)) Settings::SetFloat(entry.key, *f);
    else Settings::SetString(entry.key, std::get<std::string>(entry.value));
}

// Reads the entry back as each of the three types: the stored one must give the value, the
// other two their defaults.
void ExpectStored(const Entry& entry) {
    SCOPED_TRACE("key \"" + entry.key + "\"");
    EXPECT_TRUE(Settings::HasKey(entry.key));
    // The three defaults differ from every value the tests here store, so a getter that falls back
    // cannot be mistaken for one that found the value.
    const int intDefault = -7;
    const float floatDefault = 0.25f;
    const std::string textDefault = "default";
    if (auto* i = std::get_if<int>(&entry.value)) EXPECT_EQ(Settings::GetInt(entry.key, intDefault), *i);
    else EXPECT_EQ(Settings::GetInt(entry.key, intDefault), intDefault);
    if (auto* f = std::get_if<float>(&entry.value)) {
        float read = Settings::GetFloat(entry.key, floatDefault);
        // Floats are compared by their bits because == is too loose for one case and too strict
        // for another: -0.0f == 0.0f holds although the bits are 0x80000000 and 0, and a NaN is
        // unequal even to itself. For a NaN only its being one is checked, not its exact bits.
        uint32_t readBits, wantBits;
        std::memcpy(&readBits, &read, 4);
        std::memcpy(&wantBits, f, 4);
        if (std::isnan(*f)) EXPECT_TRUE(std::isnan(read));
        else EXPECT_EQ(readBits, wantBits) << read << " vs " << *f;
    } else {
        EXPECT_EQ(Settings::GetFloat(entry.key, floatDefault), floatDefault);
    }
    if (auto* s = std::get_if<std::string>(&entry.value)) EXPECT_EQ(Settings::GetString(entry.key, textDefault), *s);
    else EXPECT_EQ(Settings::GetString(entry.key, textDefault), textDefault);
}

// Built once and returned by reference, so writing and both rounds of checking walk the same list.
// The values sit at the edges of each type. "a\0b" is given its length of 3, since a plain C
// string would end at the NUL and store just "a".
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {"Coin", 80},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"zero", 0},
        {"ratio", 0.1f},
        {"negativeZero", -0.0f},
        {"notANumber", std::numeric_limits<float>::quiet_NaN()},
        {"infinite", -std::numeric_limits<float>::infinity()},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"IdActive", std::string("3,9,4")},
        {"emptyText", std::string()},
        {"withNul", std::string("a\0b", 3)},
        {"utf8", std::string("Größe \xE2\x9C\x93")},
        {"long", std::string(100000, 'x')},
        {"", std::string("empty key")},
        {"key with spaces and 'quotes'", 5},
    };
    return entries;
}

using SettingsFile = StoreFolder;

TEST_F(SettingsFile, ValuesAndTypesSurviveReopen) {
    ASSERT_TRUE(Settings::Open(path));
    // Everything is written before anything is read, so a key that overwrote another would show up
    // in the loop below.
    for (const Entry& entry : Entries()) Write(entry);
    for (const Entry& entry : Entries()) ExpectStored(entry);
    EXPECT_FALSE(Settings::lastWriteFailed());

    Settings::Close();
    // Close has to empty memory as well. Otherwise the checks after the reopen could be answered
    // by values left over from this session instead of the file.
    EXPECT_FALSE(Settings::HasKey("Coin"));
    ASSERT_TRUE(Settings::Open(path));
    for (const Entry& entry : Entries()) ExpectStored(entry);
    EXPECT_TRUE(IntegrityOk(path));
}

TEST_F(SettingsFile, WritingAnotherTypeReplacesTheValue) {
    ASSERT_TRUE(Settings::Open(path));
    // One key goes through int, text, float and int again. After "five" replaces 5, for example,
    // GetInt must give its default -7, which shows that no value of the older type stays behind.
    const std::vector<Entry> sequence = {{"k", 5}, {"k", std::string("five")}, {"k", 5.5f}, {"k", 6}};
    for (const Entry& step : sequence) {
        Write(step);
        ExpectStored(step);
        // Reopening after each step makes the next one replace a value that was loaded from the
        // file, not one written in the same session.
        Settings::Close();
        ASSERT_TRUE(Settings::Open(path));
        ExpectStored(step);
    }
}

TEST_F(SettingsFile, EveryChangeIsInTheFileWhenTheCallReturns) {
    ASSERT_TRUE(Settings::Open(path));
    const std::string coin = "SELECT value FROM settings WHERE key = 'Coin'";
    Settings::SetInt("Coin", 80);
    // The query goes to the file by its path while the store is still open, with no Save or Close
    // before it.
    EXPECT_EQ(Query(path, coin), std::vector<std::string>{"80"});
    Settings::SetInt("Coin", 120);
    EXPECT_EQ(Query(path, coin), std::vector<std::string>{"120"});
    Settings::SetString("IdActive", "1,2");
    EXPECT_EQ(Query(path, "SELECT value FROM settings WHERE key = 'IdActive'"), std::vector<std::string>{"1,2"});
    Settings::DeleteKey("Coin");
    // A deleted key has no row at all, so the result is empty. The count below differs: count(*)
    // gives one row even for an empty table, hence "0".
    EXPECT_TRUE(Query(path, coin).empty());
    Settings::DeleteAll();
    EXPECT_EQ(Query(path, "SELECT count(*) FROM settings"), std::vector<std::string>{"0"});
    // In this mode a commit may still sit in the journal beside the main file. SQLite reads both,
    // which is why the queries above see each change at once.
    EXPECT_EQ(Query(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(SettingsFile, DeleteKeyAndDeleteAllAreKept) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("a", 1);
    Settings::SetString("b", "two");
    Settings::SetFloat("c", 3.0f);
    Settings::DeleteKey("b");
    // Deleting a key that has no value must leave the other keys as they are.
    Settings::DeleteKey("never written");
    EXPECT_TRUE(Settings::HasKey("a"));
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_EQ(Settings::GetString("b", "gone"), "gone");
    Settings::Close();
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_TRUE(Settings::HasKey("a"));
    EXPECT_FALSE(Settings::HasKey("b"));
    EXPECT_TRUE(Settings::HasKey("c"));

    // The clearing and the write after it must both last, in that order: after the reopen the old
    // keys are gone and "d" is there.
    Settings::DeleteAll();
    Settings::SetInt("d", 4);
    Settings::Close();
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_FALSE(Settings::HasKey("a"));
    EXPECT_FALSE(Settings::HasKey("c"));
    EXPECT_EQ(Settings::GetInt("d"), 4);
    EXPECT_FALSE(Settings::lastWriteFailed());
}

TEST_F(SettingsFile, WithoutAFileTheStoreWorksInMemory) {
    // Never opened (Close in SetUp), then explicitly in memory: both must serve writes.
    for (bool explicitMemory : {false, true}) {
        if (explicitMemory) Settings::OpenInMemory();
        Settings::SetInt("Coin", 9);
        Settings::SetString("IdActive", "1");
        EXPECT_EQ(Settings::GetInt("Coin"), 9);
        EXPECT_EQ(Settings::GetString("IdActive"), "1");
        EXPECT_FALSE(Settings::lastWriteFailed());
        // Save may be called without a file, and the steps after it expect the store to carry on.
        Settings::Save();
        Settings::DeleteKey("Coin");
        EXPECT_FALSE(Settings::HasKey("Coin"));
        // Close also drops what was held in memory, so the second round starts without the first
        // one's keys.
        Settings::Close();
        EXPECT_FALSE(Settings::HasKey("IdActive"));
    }
    EXPECT_TRUE(FilesStartingWith("").empty());
}

TEST_F(SettingsFile, OpenCreatesTheFolders) {
    // Neither "a" nor "b" exists yet, so the first Open has to make both levels. The second one
    // finds them in place.
    std::string nested = (dir / "a" / "b" / "profile.db").string();
    ASSERT_TRUE(Settings::Open(nested));
    Settings::SetInt("Coin", 3);
    Settings::Close();
    ASSERT_TRUE(Settings::Open(nested));
    EXPECT_EQ(Settings::GetInt("Coin"), 3);
}

TEST_F(SettingsFile, AnUnusablePathFallsBackToMemoryAndSaysSo) {
    // A regular file stands where the first path needs a folder, so no folder can be made there.
    // The second path is the test folder itself, which cannot be opened as a file.
    WriteFile(dir / "file", "not a folder");
    const std::vector<std::string> paths = {(dir / "file" / "profile.db").string(), dir.string(), ""};
    for (const std::string& bad : paths) {
        SCOPED_TRACE(bad);
        // A new capture for each path keeps the count of one error per failed Open separate.
        LogCapture log;
        EXPECT_FALSE(Settings::Open(bad));
        EXPECT_EQ(log.CountLevel(LogLevel::Error), 1u);
        Settings::SetInt("Coin", 5);
        EXPECT_EQ(Settings::GetInt("Coin"), 5);
        // Having no file is reported once by Open. Later writes go to memory and do not count as
        // failed.
        EXPECT_FALSE(Settings::lastWriteFailed());
    }
    EXPECT_EQ(ReadFile(dir / "file"), "not a folder");
}

TEST_F(SettingsFile, RowsThatDoNotMatchTheirKindAreSkipped) {
    ASSERT_TRUE(Settings::Open(path));
    Settings::SetInt("good", 1);
    Settings::Close();
    // The rows go in while the store is closed, so the next Open is the one that meets them. Kind
    // 0 is int and 2 is text. 'abc' is no number, 4294967296 is 2^32 and would become 0 if cut to
    // 32 bits, and kind 9 is unknown. The blob x'6869' under kind 2 is accepted as the text "hi",
    // so three of the four rows are skipped.
    Query(path,
          "INSERT INTO settings(key, kind, value) VALUES"
          "('textAsInt', 0, 'abc'), ('huge', 0, 4294967296), ('unknownKind', 9, 1), ('blobText', 2, x'6869')");
    LogCapture log;
    // Unreadable rows do not make the file a damaged one: Open succeeds and the good row is
    // served.
    ASSERT_TRUE(Settings::Open(path));
    EXPECT_EQ(Settings::GetInt("good"), 1);
    EXPECT_FALSE(Settings::HasKey("textAsInt"));
    EXPECT_FALSE(Settings::HasKey("huge"));
    EXPECT_FALSE(Settings::HasKey("unknownKind"));
    EXPECT_EQ(Settings::GetString("blobText"), "hi");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Settings store: skipped 3 unreadable values in \"" + path + "\""));
}

// A store with enough data to span many pages, closed cleanly (no journal left).
void FillStore(const std::string& file) {
    ASSERT_TRUE(Settings::Open(file));
    // 300 values of 200 bytes make 60000 bytes, more than 14 pages of 4096, so overwriting the
    // second page or cutting the file in half hits real content.
    for (int i = 0; i < 300; ++i) Settings::SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    Settings::Close();
}

std::string Garbage(size_t size) {
    // The generator is made anew with a fixed seed on each call, so every run damages the file
    // with the same bytes and a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// apply gets a path in an empty folder and must leave a file there, either written directly or
// built as a store first and then spoiled.
struct Damage {
    const char* name;
    std::function<void(const std::string& file)> apply;
};

TEST_F(SettingsFile, ADamagedFileIsMovedAsideAndDefaultsAreServed) {
    const std::vector<Damage> damages = {
        {"garbage bytes", [](const std::string& file) { WriteFile(file, Garbage(10000)); }},
        {"text file", [](const std::string& file) { WriteFile(file, "Coin=100\n"); }},
        {"overwritten page",
         [](const std::string& file) {
             FillStore(file);
             std::string bytes = ReadFile(file);
             // Bytes 4096 to 8191 are replaced and the length stays the same. The first page with
             // SQLite's header is untouched, so the file still looks like a database from its
             // start.
             bytes.replace(4096, 4096, Garbage(4096));
             WriteFile(file, bytes);
         }},
        {"truncated",
         [](const std::string& file) {
             FillStore(file);
             // The header still records the full number of pages, while half of them are gone.
             fs::resize_file(file, fs::file_size(file) / 2);
         }},
        {"foreign layout",
         [](const std::string& file) {
             // This is a sound SQLite database, but its settings table lacks the key, kind and
             // value columns. The store must treat such a layout as damage too.
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE settings(name TEXT, data BLOB)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // The store is closed before its folder is deleted, so it holds no file that is being
        // removed. Starting from an empty folder also lets the count of moved files below be
        // exactly one per case.
        Settings::Close();
        fs::remove_all(dir);
        fs::create_directory(dir);
        damage.apply(path);
        // Taken before Open, which moves the file away, to check later that it was kept byte for
        // byte.
        const std::string damagedBytes = ReadFile(path);

        LogCapture log;
        // Unlike an unusable path, a damaged file still gives true: a fresh file takes its place,
        // so progress is saved again.
        EXPECT_TRUE(Settings::Open(path));
        // FillStore wrote "key1", so finding it here would mean that parts of a damaged file were
        // served.
        EXPECT_FALSE(Settings::HasKey("key1"));
        EXPECT_EQ(Settings::GetInt("Coin", 0), 0);
        ASSERT_EQ(log.CountLevel(LogLevel::Error), 1u);
        // rfind with position 0 tests for a prefix. The reason in the brackets differs from case
        // to case and is left open.
        EXPECT_EQ(log.lines()[0].second.rfind("Settings store: \"" + path + "\" is damaged (", 0), 0u)
            << log.lines()[0].second;

        std::vector<fs::path> aside = FilesStartingWith("profile.db.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadFile(aside[0]), damagedBytes);
        EXPECT_NE(log.lines()[0].second.find(aside[0].string()), std::string::npos);

        // The fresh file is a working store.
        Settings::SetInt("Coin", 40);
        Settings::Close();
        EXPECT_TRUE(IntegrityOk(path));
        EXPECT_TRUE(Settings::Open(path));
        EXPECT_EQ(Settings::GetInt("Coin"), 40);
    }
}

TEST_F(SettingsFile, EveryDamagedFileIsKept) {
    for (int i = 0; i < 3; ++i) {
        Settings::Close();
        // This overwrites the fresh store that the round before created at the same path. Three
        // damaged files in quick succession must get three different names, or a later one would
        // replace an earlier one.
        WriteFile(path, "damage " + std::to_string(i));
        EXPECT_TRUE(Settings::Open(path));
    }
    std::vector<fs::path> aside = FilesStartingWith("profile.db.corrupt-");
    ASSERT_EQ(aside.size(), 3u);
    std::vector<std::string> contents;
    for (const fs::path& file : aside) contents.push_back(ReadFile(file));
    // The order of the names is not part of the promise, so the contents are sorted before they
    // are compared.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"damage 0", "damage 1", "damage 2"}));
}

TEST(SettingsDefaultPath, FollowsTheDataFolderRules) {
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        std::string expected;
    };
    // A slash at the end is not doubled, and a relative XDG_DATA_HOME is passed over in favour of
    // HOME, just like an unset one.
    const std::vector<Case> cases = {
        {"/data", "/home/p", "/data/bulwark/profile.db"},
        {"/data/", "/home/p", "/data/bulwark/profile.db"},
        {"", "/home/p", "/home/p/.local/share/bulwark/profile.db"},
        {"relative/dir", "/home/p", "/home/p/.local/share/bulwark/profile.db"},
        {nullptr, "/home/p/", "/home/p/.local/share/bulwark/profile.db"},
    };
    // The value is copied because a later setenv may invalidate the pointer from getenv. The
    // optional keeps unset apart from set but empty.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto set = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    // The environment belongs to the whole process, so both variables are saved here and put back
    // after the loop.
    std::optional<std::string> xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
    for (const Case& c : cases) {
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        // EXPECT rather than ASSERT, since leaving the test early would skip putting the
        // environment back.
        EXPECT_EQ(Settings::DefaultPath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    set("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
    set("HOME", home ? home->c_str() : nullptr);
}

}  // namespace
}  // namespace bw::test
