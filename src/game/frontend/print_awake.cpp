/*
 * Sets the level buttons and their locks from the map's counter, at Start and whenever the
 * registered Init operation runs.
 */
#include "game/frontend/print_awake.h"

#include "game/progression/game_manager.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace bw {

void PrintAwake::Start() {
    Log::Info("Editor causes this Awake");
    Init();
}

void PrintAwake::Init() {
    GameManager* gm = GameManager::Instance.get();
    int c = gm ? (m_isDesert ? gm->m_nowNumberOfDesert : gm->m_nowNumberOfCity) : 1;
    Transform& grid = transform();
    // Child 0 is skipped and keeps its scene state. With a counter of 3, children 1 and 2 open and
    // the rest lock; without a GameManager all of these lock.
    for (int i = 1; i < grid.childCount(); ++i) {
        Transform* child = grid.GetChild(i);
        if (Button* b = child->gameObject().GetComponent<Button>()) b->interactable = i < c;
        if (Transform* lock = child->GetChild(2)) lock->gameObject().SetActive(i >= c);
    }
}

REGISTER_COMPONENT(PrintAwake, Fields(m_isDesert, m_uiStart), Operations(Init));

}  // namespace bw
