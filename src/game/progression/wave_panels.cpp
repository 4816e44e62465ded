#include "game/progression/wave_panels.h"

#include "game/progression/enemy_spawn.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace bw {

namespace {
void Hide(const ObjectRef& o) {
    if (GameObject* g = o.get()) g->SetActive(false);
}
void Hide(Component* c) {
    if (c) c->gameObject().SetActive(false);
}
}  // namespace

// The rewarded offers are shown by the advertisement controller; without it the offers'
// buttons stay hidden, which is what these panels do at start.
void ContinueCanvas::Start() { Hide(m_button_X2.get()); }
void ContinueCanvas::Click_Reward_X2() { Hide(m_button_X2.get()); }

void EndCanvas::Start() { Hide(m_button_Revive); }
void EndCanvas::Click_Button_Revive() { Hide(m_button_Revive); }
void EndCanvas::Click_Replay() { Event_ChangeScene(SceneManager::ActiveSceneName()); }

void MainCanvasScript::Awake() { m_mainCanvas = this; }
void MainCanvasScript::OnDestroy() {
    if (m_mainCanvas.get() == this) m_mainCanvas = nullptr;
}
void MainCanvasScript::Click_Button_Replay() { Event_ChangeScene(SceneManager::ActiveSceneName()); }
void MainCanvasScript::Click_Reward_Revive() {
    if (EnemySpawn* s = EnemySpawn::m_Instance.get()) s->m_isRevive = true;
}
void MainCanvasScript::Click_Reward_X2() {}
void MainCanvasScript::HideBanner() {}

void EarnCanvas::Click_Close() { Destroy(&gameObject()); }

REGISTER_COMPONENT_DERIVED(ContinueCanvas, UIBase,
                           Fields(m_button_X2, m_Text_Reward, m_Text_Kill, m_button_Home, m_button_Next),
                           Operations(Click_Reward_X2));
REGISTER_COMPONENT_DERIVED(EndCanvas, UIBase, Fields(m_button_Revive, m_Text_Kill, m_Text_Reward),
                           Operations(Click_Button_Revive, Click_Replay));
REGISTER_COMPONENT_DERIVED(MainCanvasScript, UIBase, ,
                           Operations(Click_Button_Replay, Click_Reward_Revive, Click_Reward_X2, HideBanner));
REGISTER_COMPONENT(EarnCanvas, Operations(Click_Close));
REGISTER_COMPONENT(PauseCanvas);

}  // namespace bw
