#pragma once
// Runs a headless battle on a fresh in-memory profile and reads back the report it wrote.
#include "app/battle_runner.h"
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bw::app {

inline nlohmann::json RunAndReadReport(BattleOptions o) {
    Settings::OpenInMemory();
    auto path = std::filesystem::temp_directory_path() / ("bulwark-report-" + std::to_string(::getpid()) + ".json");
    o.reportPath = path.string();
    EXPECT_EQ(RunBattle(o), 0);
    std::ifstream in(path);
    nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    std::filesystem::remove(path);
    Settings::Close();
    return report;
}

}  // namespace bw::app
