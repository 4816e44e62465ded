/*
 * Keeps soldiers from crowding on the way to one path point. In a physics step with m_isCheck set,
 * the listed soldiers are compared in pairs, and two that head for the same point less than 3 m
 * apart both get their own position as the agent's destination. Their controllers then see an
 * arrival in Update and begin to stand.
 */
#include "game/enemies/ai_manager.h"

#include "game/enemies/ai_controller.h"
#include "platform/navigation.h"

#include <algorithm>

namespace bw {

namespace {

constexpr float kSameDestination = 0.1f;
constexpr float kCrowdDistance = 3;

void StopWhereItStands(AIController& soldier) {
    if (NavMeshAgent* agent = soldier.navMeshAgent.get()) agent->SetDestination(soldier.transform().position());
}

}  // namespace

void AIManager::Awake() { sharedInstance = this; }

void AIManager::OnDestroy() {
    // Another manager may have taken the slot since, and its entry must survive this one's end.
    if (sharedInstance.get() == this) sharedInstance = nullptr;
}

void AIManager::SetListAI(const std::vector<ObjectRef>& list) { m_listAI = list; }

void AIManager::SetListAI(GameObject* parent) {
    m_listAI.clear();
    if (!parent) return;
    for (Transform* child : parent->transform().children()) m_listAI.emplace_back(child);
}

void AIManager::RemoveAI(const GameObject& soldier) {
    const ObjectRef ref(&soldier);
    m_listAI.erase(std::remove(m_listAI.begin(), m_listAI.end(), ref), m_listAI.end());
}

void AIManager::FixedUpdate() {
    if (m_isCheck) CheckCrowding();
}

void AIManager::CheckCrowding() {
    std::vector<AIController*> soldiers;
    soldiers.reserve(m_listAI.size());
    // Looked up once per pass, not once per pair; entries without a controller become null and are
    // skipped.
    for (const ObjectRef& ref : m_listAI) soldiers.push_back(ref ? ref->GetComponent<AIController>() : nullptr);
    for (size_t i = 0; i < soldiers.size(); ++i) {
        AIController* a = soldiers[i];
        if (!a) continue;
        for (size_t j = i + 1; j < soldiers.size(); ++j) {
            AIController* b = soldiers[j];
            if (!b) continue;
            if (Vector3::Distance(a->destinationOfAI, b->destinationOfAI) >= kSameDestination) continue;
            // Two standing soldiers need no stop; a pair with one still walking goes on to the
            // distance test.
            if (a->m_isLook && b->m_isLook) continue;
            if (Vector3::Distance(a->transform().position(), b->transform().position()) >= kCrowdDistance) continue;
            StopWhereItStands(*a);
            StopWhereItStands(*b);
        }
    }
}

REGISTER_COMPONENT(AIManager, Fields(m_listAI, m_isCheck));

}  // namespace bw
