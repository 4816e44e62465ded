#pragma once
// The roster of the battle's soldiers, and the crowding check: every physics step while
// m_isCheck is set, two soldiers heading for the same path point (destinations less than
// 0.1 m apart), at least one of them still walking, are stopped where they stand once they
// come within 3 m of each other.
#include "platform/scene.h"

#include <vector>

namespace bw {

class AIManager : public Behaviour {
public:
    static inline Ref<AIManager> sharedInstance;

    std::vector<ObjectRef> m_listAI;  ///< the roster
    bool m_isCheck = false;           ///< run the crowding check each physics step

    /// Replaces the roster with the objects of `list`.
    void SetListAI(const std::vector<ObjectRef>& list);
    /// Replaces the roster with every child of `parent`, active or not.
    void SetListAI(GameObject* parent);
    /// Takes a soldier off the roster.
    void RemoveAI(const GameObject& soldier);
    /// One crowding check over every pair of the roster.
    void CheckCrowding();

    void Awake() override;
    void OnDestroy() override;
    void FixedUpdate() override;
};

}  // namespace bw
