#pragma once
// The battle HUD: kills and wave texts, the continue and game-over panels, and the continue
// flow's replay of the wave banner.
#include "platform/scene.h"

namespace bw {

class Text;

class EndlessScene : public Behaviour {
public:
    static inline Ref<EndlessScene> m_Instance;

    ObjectRef m_ContinuePanel;  ///< child 2 holds the texts group (child 0) and the x2 button (child 3)
    ObjectRef m_GameOverPanel;  ///< child 2 holds the revive button as child 3
    Ref<Text> m_textEnemy;
    Ref<Text> m_textWave;
    ObjectRef m_textEffect;

    /// Resumes the game, plays the banner's "hide" animation, which starts the next wave, and
    /// refills the bazooka's stock for it.
    void ClickShowGui(GameObject* obj);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace bw
