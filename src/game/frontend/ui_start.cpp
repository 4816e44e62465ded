/*
 * Lets the player pick a map and a level and keeps both picks in GameManager, where the battle
 * start reads the map. The map set by Click_Select_Type_Scene decides which grid and marker the
 * level handlers use, so it must be set before Click_ChooseScene or Click_Level_Select runs. Any
 * name but "Desert_Complete" counts as the city.
 */
#include "game/frontend/ui_start.h"

#include "game/progression/game_manager.h"
#include "platform/ui.h"

#include <algorithm>

namespace bw {

void UiStart::Awake() { Instance = this; }

void UiStart::OnDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

bool UiStart::DesertActive() const {
    GameManager* gm = GameManager::Instance.get();
    return gm && gm->m_typeSceneActive == "Desert_Complete";
}

void UiStart::Click_Select_Type_Scene(const std::string& nameScene) {
    if (GameManager* gm = GameManager::Instance.get()) gm->m_typeSceneActive = nameScene;
}

void UiStart::Click_Left_Select(RectTransform* rectTransform) {
    if (!rectTransform) return;
    // The limit is tested before the step: from 6067 one step lands exactly on 7584, where the
    // next press does nothing.
    if (rectTransform->anchoredPosition.x < kFirstPageX) rectTransform->anchoredPosition.x += kPageWidth;
}

void UiStart::Click_Right_Select(RectTransform* rectTransform) {
    if (!rectTransform) return;
    if (rectTransform->anchoredPosition.x > kLastPageX) rectTransform->anchoredPosition.x -= kPageWidth;
}

int UiStart::ButtonOf(int counter, int buttons) {
    if (buttons <= 0) return 0;
    return std::clamp(counter - 1, 0, buttons - 1);
}

int UiStart::PageOf(int counter, int buttons) {
    // Waves are endless: a counter past the grid shows its last page and last button.
    int level = ButtonOf(counter, buttons) + 1;
    int page = level / kLevelsPerPage;
    // Level 10 gives 10 / 10 = 1 but still belongs to page 0, so a full ten steps back one; level
    // 11 gives 1 and stays.
    if (level % kLevelsPerPage == 0 && level > 1) page = level / kLevelsPerPage - 1;
    return page;
}

namespace {

// The level buttons of a grid: its children that are buttons (the marker may sit among them).
int LevelButtons(const RectTransform* grid) {
    if (!grid) return 0;
    const Transform& t = grid->transform();
    int n = 0;
    // n ends one past the child index of the last button, so a child between buttons that is no
    // button is counted too and the child indexes stay valid.
    for (int i = 0; i < t.childCount(); ++i)
        if (t.GetChild(i)->gameObject().GetComponent<Button>()) n = i + 1;
    return n;
}

}  // namespace

void UiStart::PlaceMarker(RectTransform* marker, RectTransform* grid, int index) {
    if (!marker || !grid) return;
    Transform* button = grid->transform().GetChild(index);
    if (!button) return;
    marker->transform().SetParent(button, false);
    marker->anchoredPosition = {0, 0};
}

void UiStart::Click_Level_Select(int number) {
    bool desert = DesertActive();
    RectTransform* marker = (desert ? m_rectChooseDesert : m_rectChooseCity).get();
    RectTransform* grid = (desert ? m_parentDesert : m_parentCity).get();
    // Only the marker is clamped: on a grid of 100 buttons, level 250 is marked on button index 99
    // while nowSelect keeps 250.
    if (grid) PlaceMarker(marker, grid, ButtonOf(number, LevelButtons(grid)));
    if (GameManager* gm = GameManager::Instance.get()) gm->nowSelect = number;
}

void UiStart::Click_ChooseScene(RectTransform* m_rectTransform) {
    GameManager* gm = GameManager::Instance.get();
    bool desert = DesertActive();
    int c = gm ? (desert ? gm->m_nowNumberOfDesert : gm->m_nowNumberOfCity) : 1;
    RectTransform* marker = (desert ? m_rectChooseDesert : m_rectChooseCity).get();
    RectTransform* grid = (desert ? m_parentDesert : m_parentCity).get();
    int buttons = LevelButtons(grid);
    // Later pages lie toward smaller x: page 2 puts the content at 7584 - 2 * 1517 = 4550.
    if (m_rectTransform) m_rectTransform->anchoredPosition.x = kFirstPageX - PageOf(c, buttons) * kPageWidth;
    PlaceMarker(marker, grid, ButtonOf(c, buttons));
    if (gm) gm->nowSelect = c;
}

REGISTER_COMPONENT(UiStart,
                   Fields(m_cointText, m_rectChooseDesert, m_rectChooseCity, m_parentDesert, m_parentCity,
                          m_nowDameRifleText, m_nowDameShotgunText, m_nowDamePistolText, m_nowHealthText, m_TextRifle,
                          m_TextPistol, m_TextShotgun, m_TextHealth, m_textEffect),
                   Operations(Click_Select_Type_Scene, Click_Left_Select, Click_Right_Select, Click_Level_Select,
                              Click_ChooseScene));

}  // namespace bw
