#pragma once
// Shared pieces of the settings store tests: a fresh folder per test, and a second,
// independent SQLite connection for looking at the file behind the store's back.
#include "fault_vfs.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace bw::test {

namespace fs = std::filesystem;

/// A folder of its own for each test; the store is closed before and after.
class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::Close();
        std::string pattern = (fs::temp_directory_path() / "bulwark-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        path = (dir / "profile.db").string();
    }
    void TearDown() override {
        Settings::Close();
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    /// Files in the folder whose name starts with `prefix`.
    std::vector<fs::path> FilesStartingWith(const std::string& prefix) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
        return found;
    }

    fs::path dir;
    std::string path;
};

/// A StoreFolder whose store writes through the fault-injecting file layer (reset around each
/// test); link fault_vfs.cpp.
class FaultyStoreFolder : public StoreFolder {
protected:
    void SetUp() override {
        faults = &InstallFaultVfs();
        faults->Reset();
        StoreFolder::SetUp();
    }
    void TearDown() override {
        faults->Reset();
        StoreFolder::TearDown();
    }
    FaultPlan* faults = nullptr;
};

inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Runs `sql` on its own connection and returns the first column of every row as text
/// (NULL as "NULL"), or the error message prefixed with "error: ".
inline std::vector<std::string> Query(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    } else {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            rows.push_back(text ? text : "NULL");
        }
        if (rc != SQLITE_DONE) rows.push_back(std::string("error: ") + sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

inline bool IntegrityOk(const std::string& file) {
    return Query(file, "PRAGMA integrity_check") == std::vector<std::string>{"ok"};
}

/// Runs `body` in a forked child and returns its exit code (-signal when killed). The child
/// must not use test assertions; it reports through its exit code and stderr.
inline int RunInChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace bw::test
