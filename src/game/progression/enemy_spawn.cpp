/*
 * Runs a battle wave by wave: it sizes a wave from its number, brings in tanks, gunships and
 * soldiers, and pays out at the end. SpawnEnemy handles tanks and the first gunship before it
 * fixes m_int_number_AI, then sets up the soldiers; larger groups arrive in parts through
 * RandomWave and ActiveWave. Enemies found unable to come are taken off the counters, so the wave
 * does not wait for them. EndWaveSteps closes the wave, with endWay as the latch that SpawnEnemy
 * clears, and hands the next wave number to GameManager.
 */
#include "game/progression/enemy_spawn.h"

#include "game/combat/health_bar.h"
#include "game/combat/use_input.h"
#include "game/enemies/ai_controller.h"
#include "game/frontend/ads_controller.h"
#include "game/enemies/ai_manager.h"
#include "game/enemies/helicopter.h"
#include "game/progression/counters.h"
#include "game/progression/endless_scene.h"
#include "game/progression/game_manager.h"
#include "game/progression/item_data.h"
#include "game/progression/object_polling.h"
#include "game/vehicle_kit/body/event_controller.h"
#include "platform/navigation.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <algorithm>

namespace bw {

// Wave 25 brings 28 soldiers, 25 / 6 + 1 = 5 tanks and 25 / 10 + 1 = 3 gunships, with health 13
// and damage 3. The soldier sum needs SaturatingAdd because w + 3 can overflow; the other formulas
// divide first, so adding 1 cannot.
WaveSize WaveSize::For(int w) {
    WaveSize s;
    s.soldiers = std::max(SaturatingAdd(w, 3), 4);
    s.tanks = w <= 1 ? 0 : std::clamp(w / 6 + 1, 0, 10);
    s.hasHelicopters = w > 4;
    s.helicopters = s.hasHelicopters ? std::clamp(w / 10 + 1, 0, 10) : 0;
    s.health = float(std::clamp(w / 2 + 1, 1, 100));
    s.damage = w / 10 + 1;
    return s;
}

void EnemySpawn::Awake() { m_Instance = this; }

void EnemySpawn::OnDestroy() {
    if (m_Instance.get() == this) m_Instance = nullptr;
}

void EnemySpawn::Start() {
    // The battle begins at the level held by GameManager; without one, m_nowWay keeps the value it
    // already has.
    if (GameManager* gm = GameManager::Instance.get()) m_nowWay = gm->nowSelect;
    m_AIManager = GetComponent<AIManager>();
    listPoints = m_listMove;
}

GameObject* EnemySpawn::container() const {
    GameObject* c = m_listEnemy.get();
    return c ? c : &gameObject();
}

void EnemySpawn::SpawnEnemy() {
    // Copied because SetUpDataOfEnemy advances m_nowWay later in this call, while fought_ and the
    // tests on w must stay with the wave being started.
    const int w = m_nowWay;
    wave_ = WaveSize::For(w);
    fought_ = w;
    started_++;
    broughtIn_ = 0;
    // While this is set, Uncount lowers m_int_number_AI but leaves numberOfEnemy and the end of
    // the wave to the last steps of this method.
    spawning_ = true;
    endWay = false;
    Time::SetTimeScale(1);
    pointCheckHasEnemy.clear();

    if (w > 1) {
        numberTankInLevel = numberTank = wave_.tanks;
        if (GameObject* group = m_tankParent.Instantiate()) {
            PlaceTanks(*group);
        } else if (wave_.tanks > 0) {
            // Tanks that cannot come are not counted either, or the wave could never end.
            Log::Warning("This battle has no tank group; the wave brings no tanks");
            numberTankInLevel = numberTank = 0;
        }
        if (wave_.hasHelicopters) {
            if (CanBringHelicopters()) {
                numberHelicopter = numberCoutHelicopter = wave_.helicopters;
                CreateHelicopter();
            } else {
                Log::Warning("This battle has no gunship template or no gunship spawn point; the wave brings no gunships");
                numberHelicopter = numberCoutHelicopter = 0;
            }
        }
    } else {
        numberTank = numberTankInLevel = 0;
    }
    // This assignment replaces anything Uncount took off during CreateHelicopter above. A failed
    // gunship is still left out, because CreateHelicopter lowered numberCoutHelicopter first. It
    // has to come before SetUpDataOfEnemy, which subtracts missing soldiers from this sum.
    m_int_number_AI = wave_.soldiers + (w > 1 ? numberTankInLevel + numberCoutHelicopter : 0);

    // Soldiers left in the container go to free spawn points.
    GameObject* box = container();
    for (int i = 0; i < box->transform().childCount(); ++i) {
        int key = RandomPoint();
        if (key >= 0 && pointCheckHasEnemy[key] == 1) key = RandomPoint();
        if (key < 0) {
            // More soldiers than free points: share a point rather than index past the list.
            if (m_listSpawnEnemy.empty()) break;
            key = GlobalRandom().Range(0, int(m_listSpawnEnemy.size()));
        }
        if (Transform* p = m_listSpawnEnemy[size_t(key)].transform())
            box->transform().GetChild(i)->SetPosition(p->position());
        // The marks were cleared at the start of the wave, so they spread out the soldiers of this
        // loop; SetUpSoldier picks its points without consulting them.
        pointCheckHasEnemy[key] = 1;
    }
    // Walks a copy of the child list, so an object that changes parent as it is activated cannot
    // disturb the loop.
    for (Transform* t : std::vector<Transform*>(box->transform().children())) t->gameObject().SetActive(true);

    SetUpDataOfEnemy();
    if (AIManager* m = m_AIManager.get()) {
        m->m_isCheck = true;
        m->SetListAI(box);
    }
    // Taken after SetUpDataOfEnemy, so soldiers the pool could not supply are already missing from
    // the total.
    numberOfEnemy = m_int_number_AI;
    spawning_ = false;
    // Nothing that was counted could come: the wave is over at once.
    if (m_int_number_AI <= 0) EndWave();
}

void EnemySpawn::PlaceTanks(GameObject& group) {
    using Ferrowin::AVK::Event_Controller_CS;
    const int T = wave_.tanks;
    group.transform().SetRotation(Quaternion::identity());
    Transform* c0 = group.transform().GetChild(0);
    Transform* c1 = group.transform().GetChild(1);
    Event_Controller_CS* e0 = c0 ? c0->gameObject().GetComponent<Event_Controller_CS>() : nullptr;
    Event_Controller_CS* e1 = c1 ? c1->gameObject().GetComponent<Event_Controller_CS>() : nullptr;
    // Child 0 brings tank 1, child 1 tank 2, and the rest come as re-spawns shared out
    // alternately, child 0 first. A tank whose controller is missing cannot come.
    int missing = 0;
    if (T >= 1 && !e0) missing++;
    if (T >= 2 && !e1) missing++;
    int c = 0;
    // With T = 5, tanks 3 and 5 become re-spawns of child 0 and tank 4 one of child 1. If child 1
    // has no controller, tanks 2 and 4 are missing and 3 tanks are counted.
    for (int i = 3; i <= T; ++i) {
        if (Event_Controller_CS* e = c == 0 ? e0 : e1) e->ReSpawn_Times++;
        else missing++;
        c = 1 - c;
    }
    if (missing > 0) {
        Log::Warning("The tank group needs two children with a battle event controller; " + std::to_string(missing) +
                     " of the wave's " + std::to_string(T) + " tanks cannot come and are not counted (group \"" +
                     group.name() + "\")");
        numberTankInLevel = numberTank = T - missing;
    }
    // The spawn points leave the group when they wake; an unused one goes with the group.
    if (T >= 2 && c1) {
        // Assigned before SetActive, so the controller already has its way points when it wakes.
        if (e1) e1->WayPoint_Pack = wayPoint;
        c1->gameObject().SetActive(true);
    }
    if (T >= 1 && c0) {
        if (e0) e0->WayPoint_Pack = wayPoint;
        c0->gameObject().SetActive(true);
    }
    Destroy(&group);
}

bool EnemySpawn::CanBringHelicopters() const {
    if (!m_HelicopterPrefab) return false;
    // Entries can be empty, so a list with entries but no filled one still means no gunships.
    for (const ObjectRef& p : m_list_PointCreate_Helicopter)
        if (p) return true;
    return false;
}

void EnemySpawn::Uncount(int n, const std::string& why) {
    // Callers pass their shortfall without testing it; zero means everything came, and nothing is
    // logged.
    if (n <= 0) return;
    Log::Warning(why);
    m_int_number_AI -= n;
    // While the wave is being brought in, its start sets the enemy count and ends a wave left
    // with nothing; later, the count and the end are settled here.
    if (spawning_) return;
    // Lowering both counts by the same n keeps their difference, which the HUD shows as kills: 28
    // - 20 = 8 becomes 25 - 17 = 8 for n = 3.
    numberOfEnemy -= n;
    if (m_int_number_AI <= 0) EndWave();
}

void EnemySpawn::SetUpDataOfEnemy() {
    numberInOneWave = 0;
    nowWaveEnemy = 0;
    m_numberEnemyInWave.clear();
    // Up to 12 soldiers, which is wave 9, come at once; from wave 10 on, 13 or more are split into
    // sub-waves.
    if (wave_.soldiers < 13) {
        int came = 0;
        for (int i = 0; i < wave_.soldiers; ++i) came += SetUpSoldier(i);
        broughtIn_ += came;
        Uncount(wave_.soldiers - came, "The pool has no free soldier (tag AI); " + std::to_string(wave_.soldiers - came) +
                                           " soldiers of the wave cannot come and are not counted");
    } else {
        RandomWave();
        ActiveWave();
    }
    // Advanced as soon as the soldiers are set up, not when the wave is won, so EndWaveSteps can
    // pass m_nowWay on as the next wave.
    m_nowWay = SaturatingAdd(m_nowWay, 1);
}

bool EnemySpawn::SetUpSoldier(int i) {
    ObjectPolling* pool = ObjectPolling::SharedInstance.get();
    GameObject* soldier = pool ? pool->GetPooledObject("AI") : nullptr;
    if (!soldier) return false;
    GameObject* box = container();
    if (!m_listSpawnEnemy.empty()) {
        const ObjectRef& point = m_listSpawnEnemy[size_t(GlobalRandom().Range(0, int(m_listSpawnEnemy.size())))];
        if (Transform* p = point.transform()) soldier->transform().SetPosition(p->position());
    }
    soldier->transform().SetParent(&box->transform());
    // Placed last, the soldier becomes child i when i children are already there, and child i is
    // the slot that gets health and attack values below.
    soldier->transform().SetAsLastSibling();
    if (auto* ctrl = soldier->GetComponent<AIController>()) ctrl->m_listPointMove = listPoints;
    if (!m_list_Material.empty()) {
        const Material& m = m_list_Material[size_t(GlobalRandom().Range(0, int(m_list_Material.size())))];
        if (Transform* body = soldier->transform().GetChild(2)) {
            // One shared material is fetched and put on up to three body parts, so the parts of a
            // soldier match.
            MaterialPtr shared = Materials::Shared(m);
            for (int r = 0; r < 3; ++r)
                if (Transform* part = body->GetChild(r))
                    if (auto* renderer = part->gameObject().GetComponent<Renderer>()) renderer->SetSharedMaterial(shared);
        }
    }
    Transform* slot = box->transform().GetChild(i);
    // The soldier did leave the pool, so it counts as brought in even when there is no child i to
    // configure.
    if (!slot) return true;
    GameObject& s = slot->gameObject();
    if (auto* health = s.GetComponent<HealthComponent>()) {
        // Both values are set because a pooled soldier can be used again and would otherwise keep
        // the health of its earlier use.
        health->maxHealth = wave_.health;
        health->currentHealth = wave_.health;
    }
    if (auto* ctrl = s.GetComponent<AIController>()) {
        ctrl->attack.dame = wave_.damage;
        ctrl->attack.SetDelay(GlobalRandom().Range(1.5f, 3.5f));
    }
    // The child i of the spawner's own object (the container is that object).
    if (Transform* own = transform().GetChild(i)) {
        own->gameObject().SetActive(true);
        if (auto* agent = own->gameObject().GetComponent<NavMeshAgent>()) agent->SetStopped(false);
    }
    return true;
}

void EnemySpawn::RandomWave() {
    int a = wave_.soldiers;
    if (a <= 12) return;
    // For 30 soldiers the draws might be 11 and 12, leaving 7, so the list is 11, 12, 7. Each pass
    // starts with at least 13 and takes at most 12, so the remainder is never zero.
    do {
        int b = GlobalRandom().Range(10, 13);
        a -= b;
        m_numberEnemyInWave.push_back(b);
    } while (a > 12);
    m_numberEnemyInWave.push_back(a);
}

void EnemySpawn::ActiveWave() {
    // A call after the last sub-wave does nothing, and neither does one when the list is empty
    // because the wave came in one go.
    if (nowWaveEnemy < 0 || nowWaveEnemy >= int(m_numberEnemyInWave.size())) return;
    int n = m_numberEnemyInWave[size_t(nowWaveEnemy)];
    int came = 0;
    for (int i = 0; i < n; ++i) came += SetUpSoldier(i);
    broughtIn_ += came;
    if (AIManager* m = m_AIManager.get()) {
        m->m_isCheck = true;
        m->SetListAI(container());
    }
    numberInOneWave = came;
    // Advanced before the losses are summed, so the loop below starts at the sub-waves after this
    // one. If none of 11 came and 12 and 7 were to follow, lost is 30; if 8 of the 11 came, lost
    // is 3 and the later sub-waves stay counted.
    nowWaveEnemy += 1;
    // With no soldier in this sub-wave none returns to the pool to call the next one, so the
    // sub-waves still to come cannot come either.
    int lost = n - came;
    if (came == 0)
        for (; nowWaveEnemy < int(m_numberEnemyInWave.size()); ++nowWaveEnemy) lost += m_numberEnemyInWave[size_t(nowWaveEnemy)];
    Uncount(lost, "The pool has no free soldier (tag AI); " + std::to_string(lost) +
                      " soldiers of the wave cannot come and are not counted");
}

void EnemySpawn::CreateHelicopter() {
    GameObject* heli = nullptr;
    if (!m_list_PointCreate_Helicopter.empty() && m_HelicopterPrefab) {
        const ObjectRef& point =
            m_list_PointCreate_Helicopter[size_t(GlobalRandom().Range(0, int(m_list_PointCreate_Helicopter.size())))];
        // An empty entry drawn from the list places the gunship at the origin.
        Vector3 at = point ? point.transform()->position() : Vector3::zero();
        heli = m_HelicopterPrefab.Instantiate(at, Quaternion::identity());
    }
    if (!heli) {
        // The gunships still to come (this one included) cannot come.
        const int lost = std::max(numberHelicopter, 0);
        // Lowered here as well as in Uncount, because SpawnEnemy adds this counter into
        // m_int_number_AI after the first gunship has been tried.
        numberCoutHelicopter -= lost;
        numberHelicopter = 0;
        Uncount(lost, "No gunship could be built; " + std::to_string(lost) + " gunships of the wave are not counted");
        return;
    }
    if (auto* move = heli->GetComponent<AI_Helicopter_Movement>()) {
        move->m_target = m_Target_Player;
        move->m_Plane_AttackPoint = m_Plane_AttackPoint;
    }
}

int EnemySpawn::RandomPoint() {
    // Collecting the free indices first gives each the same chance in a single draw; an index with
    // no entry in the map counts as free.
    std::vector<int> free;
    for (int i = 0; i < int(m_listSpawnEnemy.size()); ++i) {
        auto it = pointCheckHasEnemy.find(i);
        if (it == pointCheckHasEnemy.end() || it->second == 0) free.push_back(i);
    }
    if (free.empty()) return -1;
    return free[size_t(GlobalRandom().Range(0, int(free.size())))];
}

void EnemySpawn::CallAfterToCheck() { StartCoroutine(CallAfter(1)); }

Routine EnemySpawn::CallAfter(float time) {
    co_await WaitForSeconds{time};
    // Looks the spawner up again after the wait, since the instance may have been destroyed or
    // replaced in the meantime.
    if (EnemySpawn* s = m_Instance.get()) s->ActiveWave();
}

void EnemySpawn::CheckEnway() {
    if (!endWay) EndWave();
}

void EnemySpawn::EndWave() { EndWaveSteps(nullptr); }

void EnemySpawn::EndWave(GameObject* obj) {
    // EndWaveSteps returns at once for a wave that has ended and would leave obj in the scene, so
    // it is destroyed here.
    if (endWay) {
        Destroy(obj);
        return;
    }
    EndWaveSteps(obj);
}

void EnemySpawn::EndWaveSteps(GameObject* obj) {
    // Keeps the pay and the level counter to one update per wave, even if several callers report
    // the end.
    if (endWay) return;
    const int E = numberOfEnemy, T = numberTank, L = numberTankInLevel;
    EndlessScene* hud = EndlessScene::m_Instance.get();
    GameObject* panel = hud ? hud->m_ContinuePanel.get() : nullptr;
    if (panel) panel->SetActive(true);
    AdsController* ads = AdsController::Instance.get();
    if (ads && panel) {
        // The doubled-pay offer takes presses only while its ad is loaded.
        Transform* content = panel->transform().GetChild(2);
        if (Transform* x2 = content ? content->GetChild(3) : nullptr)
            if (Button* b = x2->gameObject().GetComponent<Button>()) b->interactable = AdsController::Loaded(ads->rewardedAdX2Coin);
    }
    if (UseInput* input = UseInput::m_input.get()) input->Stop_Attack();
    // E = 10 with T = L = 2 pays 200 + 60 - 100 = 160. The products are formed in 64 bits and then
    // clamped, so a huge count cannot wrap the pay.
    const int R = SaturatingAdd(0, int64_t(E) * 20 + int64_t(T) * 30 - int64_t(L) * 50);
    if (panel) {
        Transform* texts = panel->transform().GetChild(2) ? panel->transform().GetChild(2)->GetChild(0) : nullptr;
        if (Transform* kill = texts ? texts->Find("Kill_Text") : nullptr)
            if (auto* t = kill->gameObject().GetComponent<Text>()) t->SetText(std::to_string(E));
        if (Transform* reward = texts ? texts->Find("Reward_Text") : nullptr)
            if (auto* t = reward->gameObject().GetComponent<Text>()) t->SetText(std::to_string(R) + "$");
    }
    // The pay and the map counter reach the profile together: a kill in between must not
    // replay the wave (and pay it twice) on the next start.
    Settings::Transaction profileWrites;
    if (ItemData* profile = ItemData::m_itemData.get()) profile->SetData("Coin", SaturatingAdd(profile->m_coin, R));
    if (obj) Destroy(obj);
    endWay = true;
    if (AIManager* m = m_AIManager.get()) m->m_isCheck = false;
    if (GameManager* gm = GameManager::Instance.get()) {
        gm->nowSelect = m_nowWay;
        bool city = gm->m_typeSceneActive == "City";
        int& counter = city ? gm->m_nowNumberOfCity : gm->m_nowNumberOfDesert;
        // nowSelect is already the next wave here. Ending wave 5 makes it 6, which raises a
        // counter of 5 to 6; ending wave 3 makes it 4 and leaves that counter alone.
        if (gm->nowSelect >= counter) {
            counter = SaturatingAdd(counter, 1);
            Settings::SetInt(city ? "city" : "desert", counter);
        }
        if (ads) ads->ShowBanner();
    }
    profileWrites.Commit();
}

REGISTER_COMPONENT(EnemySpawn,
                   Fields(m_nowWay, m_list_Material, m_isRevive, m_listMove, m_listEnemy, m_listSpawnEnemy, m_List_Tank,
                          numberOfEnemy, endWay, m_isMyAI, numberInOneWave, nowWaveEnemy, m_int_number_AI,
                          numberTankInLevel, numberHelicopter, numberCoutHelicopter, numberTank, m_tankParent, wayPoint,
                          m_HelicopterPrefab, m_Plane_AttackPoint, m_list_PointCreate_Helicopter, m_Target_Player),
                   Operations(SpawnEnemy, SetUpDataOfEnemy, RandomWave, ActiveWave, CreateHelicopter, CallAfterToCheck,
                              CheckEnway));

}  // namespace bw
