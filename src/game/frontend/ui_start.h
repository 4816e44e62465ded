#pragma once
// The map and level choice of the start menu: which map the battle loads, the pages of each
// map's level grid and the marker on the chosen level.
//
// Layout: each map's grid content holds the level buttons directly (child k is the button of
// level k + 1, ten to a page); the content scrolls horizontally a page at a time.
#include "platform/loop.h"
#include "platform/scene.h"

#include <string>

namespace bw {

class RectTransform;
class Text;

class UiStart : public Behaviour {
public:
    static inline Ref<UiStart> Instance;

    /// Content x of the first page and of the last, and the width of a page.
    static constexpr float kFirstPageX = 7584;
    static constexpr float kLastPageX = -6069;
    static constexpr float kPageWidth = 1517;
    static constexpr int kLevelsPerPage = 10;

    Ref<Text> m_cointText;               ///< the coin balance (the gift reward writes it)
    Ref<RectTransform> m_rectChooseDesert, m_rectChooseCity;  ///< each grid's selection marker
    Ref<RectTransform> m_parentDesert, m_parentCity;          ///< each grid's content
    Ref<Text> m_nowDameRifleText, m_nowDameShotgunText, m_nowDamePistolText, m_nowHealthText;
    Ref<Text> m_TextRifle, m_TextPistol, m_TextShotgun, m_TextHealth;
    ObjectRef m_textEffect;

    void Awake() override;
    void OnDestroy() override;

    /// The map the battle loads ("City" or "Desert_Complete").
    void Click_Select_Type_Scene(const std::string& nameScene);
    /// One page back (toward the first page); nothing on the first page.
    void Click_Left_Select(RectTransform* rectTransform);
    /// One page on (toward the last page); nothing on the last page.
    void Click_Right_Select(RectTransform* rectTransform);
    /// Chooses level `number` of the active map and moves its marker onto that level's button.
    void Click_Level_Select(int number);
    /// Opens the active map's grid on the page of its furthest level and chooses that level.
    void Click_ChooseScene(RectTransform* m_rectTransform);

    /// The page that shows level `counter` on a grid of `buttons` buttons (a counter past the
    /// last button shows the last page).
    static int PageOf(int counter, int buttons);
    /// The button index that stands for level `counter` (clamped to the grid).
    static int ButtonOf(int counter, int buttons);

private:
    bool DesertActive() const;
    void PlaceMarker(RectTransform* marker, RectTransform* grid, int index);
};

}  // namespace bw
