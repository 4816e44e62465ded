/*
 * Keeps the first instance through scene loads as the shared one, destroys later copies, and reads
 * the level counters from settings.
 */
#include "game/progression/game_manager.h"

#include "platform/loop.h"
#include "platform/settings.h"

namespace bw {

void GameManager::Awake() {
    if (Instance && Instance.get() != this) {
        Destroy(&gameObject());
    } else {
        Instance = this;
        DontDestroyOnLoad(&gameObject());
    }
    // Runs on a discarded copy too; it only reads into the object being destroyed.
    Init();
}

void GameManager::OnDestroy() {
    // A discarded copy must not clear the slot that the live instance holds.
    if (Instance.get() == this) Instance = nullptr;
}

void GameManager::Init() {
    // Without a stored value both maps start at 1; EnemySpawn::EndWaveSteps writes these same
    // keys.
    m_nowNumberOfDesert = Settings::GetInt("desert", 1);
    m_nowNumberOfCity = Settings::GetInt("city", 1);
    Time::SetTargetFrameRate(60);
}

REGISTER_RECORD(GameManager::Weapon, Fields(m_typeWeapon_1, m_typeWeapon_2, m_typeWeapon_3));
REGISTER_COMPONENT(GameManager, Fields(m_typeSceneActive, nowSelect, m_nowNumberOfDesert, m_nowNumberOfCity,
                                       m_is_Sound_On, m_now_weapon),
                   Operations(Init));

}  // namespace bw
