/*
 * Plays the game without a window through injected taps, from the menu through one City wave and
 * back, recording whether each expectation held. Player runs the frames: its waits step the engine
 * until a condition holds or one shared deadline passes, and its taps are built on those waits.
 * RunScript sets up the engine before the Player, then chains the steps so that a failure skips
 * those depending on it. The collected results become the verdict, the optional JSON report and
 * the exit code.
 */
#include "app/menu_script.h"

#include "app/autopilot.h"
#include "app/systems.h"
#include "game/frontend/ui_start.h"
#include "game/progression/endless_scene.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "platform/ads.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>

namespace bw::app {

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Splits at the first slash, so "MenuCanvas/Levels_City/Left" finds "MenuCanvas" as the root and
// then "Levels_City/Left" below it. Without a slash the whole path is the root; null means a
// lookup failed.
GameObject* FindPath(const std::string& path) {
    const size_t slash = path.find('/');
    GameObject* root = GameObject::Find(path.substr(0, slash));
    if (!root || slash == std::string::npos) return root;
    Transform* t = root->transform().Find(path.substr(slash + 1));
    return t ? &t->gameObject() : nullptr;
}

std::string TextAt(const std::string& path) {
    GameObject* g = FindPath(path);
    Text* t = g ? g->GetComponent<Text>() : nullptr;
    return t ? t->text : "";
}

class Player {
public:
    // The deadline is fixed once, here, so all later waits draw on the same budget instead of each
    // getting a fresh one.
    Player(Engine& engine, float maxSeconds) : engine_(engine), end_(Time::unscaledTime() + maxSeconds) {}

    /// One frame; an interstitial on screen is closed as soon as it can be.
    void Frame() {
        const AdOverlayState ad = AdsOverlay();
        if (ad.showing == AdOverlayKind::Interstitial && ad.closeEnabled && InputInjector::pendingFrames() == 0 &&
            InputInjector::ClickUi("AdsOverlay/FullScreen/Close"))
            interstitials++;
        engine_.Frame(kDt);
    }
    /// Runs frames until `done` or the script's time is up.
    bool Until(const std::function<bool()>& done) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // running a frame, even past the deadline.
        while (!done()) {
            if (Time::unscaledTime() > end_) return false;
            Frame();
        }
        return true;
    }
    void Wait(float seconds) {
        const float end = Time::unscaledTime() + seconds;
        Until([&] { return Time::unscaledTime() >= end; });
    }
    /// Taps `path` once nothing covers it (an ad on screen is waited out) and lets it land.
    bool Tap(const std::string& path) {
        bool tapped = false;
        // False means try again next frame: input is still queued, an ad is up, or the object
        // exists but refused the click. A path that no longer resolves ends the wait with `tapped`
        // still false, so a missing button fails at once instead of using up the script's time.
        Until([&] {
            if (InputInjector::pendingFrames() > 0 || AdsOverlay().showing != AdOverlayKind::None) return false;
            tapped = InputInjector::ClickUi(path);
            return tapped || !FindPath(path);
        });
        if (!tapped) return false;
        Until([] { return InputInjector::pendingFrames() == 0; });
        Frame();
        return true;
    }
    /// Taps `path` until `done` follows within a few seconds: a tap that an ad coming up took
    /// instead is tapped again, as a player would.
    bool TapUntil(const std::string& path, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!Tap(path)) return done();
            const float end = Time::unscaledTime() + 10;
            // Until also returns true when the ten seconds run out, so `done` is asked again to
            // tell success from a timeout. It may run several times per attempt and must tolerate
            // that.
            if (Until([&] { return done() || Time::unscaledTime() > end; }) && done()) return true;
        }
        return done();
    }
    int interstitials = 0;

private:
    Engine& engine_;
    float end_;
};

bool ContinuePanelShown() {
    EndlessScene* hud = EndlessScene::m_Instance.get();
    GameObject* panel = hud ? hud->m_ContinuePanel.get() : nullptr;
    return panel && panel->activeInHierarchy();
}

/// The level button the City marker sits on.
std::string CityMarker() {
    UiStart* ui = UiStart::Instance.get();
    RectTransform* marker = ui ? ui->m_rectChooseCity.get() : nullptr;
    Transform* on = marker ? marker->transform().parent() : nullptr;
    return on ? on->gameObject().name() : "";
}

/// Taps level 1 on the City grid, turning back to the first page when the grid opened further on.
bool ChooseLevelOne(Player& player) {
    const std::string level = "MenuCanvas/Levels_City/Viewport/Content/Level_1";
    for (int page = 0; page < 10; ++page) {
        GameObject* content = FindPath("MenuCanvas/Levels_City/Viewport/Content");
        RectTransform* rect = content ? content->GetComponent<RectTransform>() : nullptr;
        // The grid counts as being on its first page from x = 7583 upwards, one unit of slack
        // below 7584. Otherwise Left is tapped and the position read again, for at most ten
        // rounds.
        if (rect && rect->anchoredPosition.x >= 7584 - 1) return player.Tap(level);
        if (!player.Tap("MenuCanvas/Levels_City/Left")) return false;
    }
    return false;
}

}  // namespace

int RunScript(const ScriptOptions& o) {
    Engine engine;
    InstallHeadless(engine);
    SeedGlobalRandom(o.seed);
    InputInjector::Clear();
    Player player(engine, o.maxSeconds);
    nlohmann::json steps = nlohmann::json::array();
    bool ok = true;
    auto step = [&](const std::string& what, bool held, const std::string& detail = "") {
        steps.push_back({{"step", what}, {"ok", held}, {"detail", detail}, {"game_seconds", Time::unscaledTime()}});
        std::printf("%-44s %s%s%s\n", what.c_str(), held ? "ok" : "FAILED", detail.empty() ? "" : ": ", detail.c_str());
        ok = ok && held;
        return held;
    };
    const int coinsBefore = Settings::GetInt("Coin", 0);
    const int cityBefore = Settings::GetInt("city", 1);
    // Both targets come from the store as it was before the menu loaded. A fresh profile with 0
    // coins and city 1 must end at 80 and 2; one with 500 coins and city 7 must end at 580 and
    // still 7, as replaying level 1 opens nothing new.
    const int coinsExpected = coinsBefore + 80, levelExpected = cityBefore > 2 ? cityBefore : 2;

    std::string error;
    bool went = SceneManager::LoadScene("Menu", &error);
    if (went) player.Frame();
    // Each action runs while its step's arguments are evaluated, so `&&` keeps later taps from
    // happening after a failure. The comma expression turns the void Wait into a true link of the
    // chain.
    if (step("the start menu opens", went && SceneManager::ActiveSceneName() == "Menu", error) &&
        step("Play opens the map choice", player.Tap("MenuCanvas/Play")) && (player.Wait(0.5f), true) &&
        step("City shows its levels", player.Tap("MenuCanvas/PlayPopup/Map_City")) &&
        step("level 1 is chosen", ChooseLevelOne(player) && GameManager::Instance && GameManager::Instance->nowSelect == 1) &&
        step("Play enters the City battle",
             player.TapUntil("MenuCanvas/Levels_City/Play",
                             [] { return SceneManager::ActiveSceneName() == "City" && EnemySpawn::m_Instance; }))) {
        Autopilot pilot;
        // Until calls this before each frame, so the autopilot acts once per frame and its input
        // is in place when that frame runs.
        bool cleared = player.Until([&] {
            pilot.Step();
            return ContinuePanelShown();
        });
        // Drops what the autopilot still has injected, so that it cannot mix with the tap on Home.
        InputInjector::Clear();
        const std::string kills = TextAt("BattleHud/ContinuePanel/Content/Texts/Kill_Text");
        const std::string pay = TextAt("BattleHud/ContinuePanel/Content/Texts/Reward_Text");
        const int coins = ItemData::m_itemData ? ItemData::m_itemData->m_coin : -1;
        if (step("the autopilot clears wave 1", cleared, kills + " kills, pay " + pay) &&
            step("the wave pays 80", coins == coinsExpected, std::to_string(coins) + " coins") &&
            step("Home leads to the menu", player.TapUntil("BattleHud/ContinuePanel/Content/Home",
                                                           [] { return SceneManager::ActiveSceneName() == "Menu"; }),
                 std::to_string(player.interstitials) + " interstitials closed on the way")) {
            player.Wait(0.1f);
            const std::string shown = TextAt("MenuCanvas/Header/Coins");
            // This result is not chained: wrong coins still fail the script, but the level check
            // below runs and is reported too.
            step("the menu shows the coins", shown == std::to_string(coinsExpected), shown + " coins");
            const bool open = player.Tap("MenuCanvas/Play") && (player.Wait(0.5f), true) &&
                              player.Tap("MenuCanvas/PlayPopup/Map_City");
            GameObject* level = FindPath("MenuCanvas/Levels_City/Viewport/Content/Level_" + std::to_string(levelExpected));
            Button* button = level ? level->GetComponent<Button>() : nullptr;
            const int chosen = GameManager::Instance ? GameManager::Instance->nowSelect : 0;
            step("City is open to level " + std::to_string(levelExpected),
                 open && chosen == levelExpected && CityMarker() == "Level_" + std::to_string(levelExpected) && button &&
                     button->interactable,
                 "level " + std::to_string(chosen) + " chosen, marker on " + CityMarker());
        }
    }
    std::printf("%s: %s\n", o.name.c_str(), ok ? "PASS" : "FAIL");
    if (!o.reportPath.empty()) {
        nlohmann::json report = {{"script", o.name}, {"seed", o.seed}, {"pass", ok}, {"steps", steps},
                                 {"interstitials", player.interstitials}};
        std::ofstream out(o.reportPath);
        out << report.dump(2) << "\n";
        // Closing first flushes the buffered text, so a write that fails only at that point is
        // still seen by the stream test.
        out.close();
        if (!out) {
            std::fprintf(stderr, "bulwark: cannot write the script result to %s\n", o.reportPath.c_str());
            return 2;
        }
    }
    return ok ? 0 : 1;
}

}  // namespace bw::app
