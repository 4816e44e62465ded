/*
 * Settles a lost battle from the state the spawner holds at that moment: it works out the kill
 * count and the pay, writes both under the game-over object, adds the pay to the saved wallet and
 * picks the level to replay. The ad steps come last. Control runs straight down one method, so a
 * missing input, spawner or ads controller ends the step at that point, while a missing label,
 * profile or game manager skips just its own part.
 */
#include "game/progression/game_over_step.h"

#include "game/combat/use_input.h"
#include "game/frontend/ads_controller.h"
#include "game/progression/endless_scene.h"
#include "game/progression/wave_panels.h"
#include "game/progression/counters.h"
#include "game/progression/enemy_spawn.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "platform/ui.h"

#include <algorithm>

namespace bw {

namespace {
void SetText(Transform* group, const char* name, const std::string& value) {
    Transform* t = group ? group->Find(name) : nullptr;
    if (!t) return;
    if (auto* text = t->gameObject().GetComponent<Text>()) text->SetText(value);
}
}  // namespace

void BattleHud::OnGameOver() {
    fps::Hud::OnGameOver();  // shows the game-over object
    UseInput* input = UseInput::m_input.get();
    if (!input) return;
    input->Stop_Attack();
    EnemySpawn* s = EnemySpawn::m_Instance.get();
    if (!s) return;
    const int E = s->numberOfEnemy, T = s->numberTank, L = s->numberTankInLevel, A = s->m_int_number_AI;
    const int left = s->transform().childCount();
    // With E = 10, T = 3, L = 1 and A = 4 the first term is 2 * 50 = 100 and the second (10 - 4 -
    // 3 + 1) * 20 = 80, so P is 180. Widening to int64_t keeps the differences and products from
    // overflowing int before SaturatingAdd takes them.
    const int P = SaturatingAdd(0, (int64_t(T) - L) * 50 + (int64_t(E) - A - T + L) * 20);
    Transform* group = nullptr;
    if (GameObject* over = gameOverObject.get())
        if (Transform* c2 = over->transform().GetChild(2)) group = c2;
    SetText(group, "Kill_Text", std::to_string(E - left));
    SetText(group, "Reward_Text", std::to_string(P) + "$");
    if (ItemData* profile = ItemData::m_itemData.get()) profile->SetData("Coin", SaturatingAdd(profile->m_coin, P));
    // The wave being fought; a death before the first wave came in replays level 1.
    if (GameManager* gm = GameManager::Instance.get()) gm->nowSelect = std::max(1, s->m_nowWay - 1);
    AdsController* ads = AdsController::Instance.get();
    if (!ads) return;
    // The revive is offered while its ad is loaded, once per battle.
    EndlessScene* hud = EndlessScene::m_Instance.get();
    GameObject* panel = hud ? hud->m_GameOverPanel.get() : nullptr;
    Transform* content = panel ? panel->transform().GetChild(2) : nullptr;
    if (Transform* revive = content ? content->GetChild(3) : nullptr)
        ShowOffer(&revive->gameObject(), AdsController::Loaded(ads->rewardedAdRevive) && !s->m_isRevive);
    ads->ShowBanner();
    ads->ShowInterstitialAds();
}

REGISTER_COMPONENT_DERIVED(BattleHud, fps::Hud);

}  // namespace bw
