/*
 * Shows the spawner's counters as HUD text on each Update and, when the player continues, restores
 * time and triggers the banner's "hide" animation.
 */
#include "game/progression/endless_scene.h"

#include "game/combat/bazooka.h"
#include "game/progression/enemy_spawn.h"
#include "platform/animation.h"
#include "platform/loop.h"
#include "platform/ui.h"

namespace bw {

void EndlessScene::Awake() { m_Instance = this; }

void EndlessScene::OnDestroy() {
    // Another instance may have taken the slot since, so it is cleared just when it still points
    // here.
    if (m_Instance.get() == this) m_Instance = nullptr;
}

void EndlessScene::Update() {
    EnemySpawn* s = EnemySpawn::m_Instance.get();
    if (!s) return;
    // With numberOfEnemy at 12 and m_int_number_AI at 5, the text reads "7/12".
    if (Text* t = m_textEnemy.get())
        t->SetText(std::to_string(s->numberOfEnemy - s->m_int_number_AI) + "/" + std::to_string(s->numberOfEnemy));
    // The wave being fought (the spawner's counter already holds the next one).
    if (Text* t = m_textWave.get()) t->SetText("Level " + std::to_string(s->waveNumber()));
}

void EndlessScene::ClickShowGui(GameObject* obj) {
    Time::SetTimeScale(1);
    if (obj)
        if (auto* animator = obj->GetComponent<Animator>()) animator->SetTrigger("hide");
    if (BazookaScript* bazooka = BazookaScript::Instance.get()) bazooka->ResetBullet();
}

REGISTER_COMPONENT(EndlessScene, Fields(m_ContinuePanel, m_GameOverPanel, m_textEnemy, m_textWave, m_textEffect),
                   Operations(ClickShowGui));

}  // namespace bw
