// Settings store costs: one committed write (each iteration writes a new value, so every
// call is a real commit with its fsync), a transaction of three keys (a wave end or a
// purchase: one commit for all three) and reading a stored key from the mirror. The journal
// is folded back into the main file in the background a little after writes; its cost
// shows in these figures only as far as it delays a commit.
// BULWARK_BENCH_DIR picks the folder for the file (default: the temporary folder), so the
// write can be measured on the disk the profile really lives on.
#include "platform/settings.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A store the size of a real profile (a few dozen keys), on a file of its own.
class ProfileStore {
public:
    ProfileStore() {
        const char* base = std::getenv("BULWARK_BENCH_DIR");
        std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "bulwark-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        if (!bw::Settings::Open((dir_ / "profile.db").string())) std::abort();
        for (int i = 0; i < 40; ++i) bw::Settings::SetInt("gun" + std::to_string(i) + "FireRate", 400);
        bw::Settings::SetString("IdActive", "1,2,3,9,4");
        bw::Settings::SetInt("Coin", 80);
    }
    ~ProfileStore() {
        bw::Settings::Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_;
};

void BM_SetIntCommitted(benchmark::State& state) {
    ProfileStore store;
    int coins = 0;
    for (auto _ : state) bw::Settings::SetInt("Coin", ++coins);
    if (bw::Settings::lastWriteFailed()) state.SkipWithError("the write failed");
}
BENCHMARK(BM_SetIntCommitted)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TransactionThreeKeys(benchmark::State& state) {
    ProfileStore store;
    int n = 0;
    for (auto _ : state) {
        bw::Settings::Transaction purchase;
        ++n;
        bw::Settings::SetInt("Coin", n);
        bw::Settings::SetInt("city", n);
        bw::Settings::SetString("IdActive", "1,2,3," + std::to_string(n));
        if (!purchase.Commit()) state.SkipWithError("the commit failed");
    }
}
BENCHMARK(BM_TransactionThreeKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetIntStored(benchmark::State& state) {
    ProfileStore store;
    for (auto _ : state) benchmark::DoNotOptimize(bw::Settings::GetInt("gun17FireRate"));
}
BENCHMARK(BM_GetIntStored)->Unit(benchmark::kNanosecond);

void BM_GetStringStored(benchmark::State& state) {
    ProfileStore store;
    for (auto _ : state) benchmark::DoNotOptimize(bw::Settings::GetString("IdActive"));
}
BENCHMARK(BM_GetStringStored)->Unit(benchmark::kNanosecond);

}  // namespace
