// One purchase as the shop makes it, on a profile file of its own: an upgrade step (coins,
// the track's next price and the gun's state: three keys in one committed transaction) and
// a health box (two keys). BULWARK_BENCH_DIR picks the folder for the file (default: the
// temporary folder).
#include "game/frontend/shop_canvas.h"
#include "game/frontend/upgrade_button.h"
#include "game/progression/item_data.h"
#include "platform/loop.h"
#include "platform/settings.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ShopOnFile {
public:
    ShopOnFile() {
        const char* base = std::getenv("BULWARK_BENCH_DIR");
        std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "bulwark-shop-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        if (!bw::Settings::Open((dir_ / "profile.db").string())) std::abort();
        bw::Settings::SetInt("Coin", 2000000000);
        profile = bw::GameObject::Create("ItemData")->AddComponent<bw::ItemData>();
        shop = bw::GameObject::Create("Shop")->AddComponent<bw::ShopCanvas>();
        bw::GameObject* gun = bw::GameObject::Create("Gun");
        gun->SetActive(false);
        panel = gun->AddComponent<bw::UpgradeButton>();
        panel->m_NameGun = "bench_gun";
        panel->keyId = 1;
        panel->m_dame = 1;
        panel->m_max_dame = 1e9f;
        panel->m_dameAdd = 1;
        gun->SetActive(true);
        engine.Frame(1.0f / 60);
    }
    ~ShopOnFile() {
        bw::Settings::Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Keeps the coins plentiful and the price small, so every iteration really buys.
    void Refill() {
        profile->m_coin = 2000000000;
        panel->dameMoney = 400;
    }

    bw::Engine engine;
    bw::ItemData* profile = nullptr;
    bw::ShopCanvas* shop = nullptr;
    bw::UpgradeButton* panel = nullptr;

private:
    fs::path dir_;
};

void BM_PurchaseUpgradeStep(benchmark::State& state) {
    ShopOnFile s;
    for (auto _ : state) {
        state.PauseTiming();
        s.Refill();
        state.ResumeTiming();
        s.panel->Func_Update_Dame();
    }
    if (bw::Settings::lastWriteFailed()) state.SkipWithError("the write failed");
}
BENCHMARK(BM_PurchaseUpgradeStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PurchaseHealthBox(benchmark::State& state) {
    ShopOnFile s;
    for (auto _ : state) s.shop->Func_Click_Button_HealthBox(1);
    if (bw::Settings::lastWriteFailed()) state.SkipWithError("the write failed");
}
BENCHMARK(BM_PurchaseHealthBox)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
