/*
 * Keeps inactive copies of the configured templates under this object and hands them out by tag.
 * Start fills the list, and GetPooledObject searches it before it builds anything new. Nothing
 * marks an object as taken except its being active, so a caller must activate what it got before
 * asking again, or the same object can come back.
 */
#include "game/progression/object_polling.h"

namespace bw {

void ObjectPolling::Awake() { SharedInstance = this; }

void ObjectPolling::OnDestroy() {
    if (SharedInstance.get() == this) SharedInstance = nullptr;
}

void ObjectPolling::Start() {
    pooledObjects.clear();
    for (const ObjectPoolItem& item : itemsToPool)
        for (int i = 0; i < item.amountToPool; ++i) Build(item);
}

GameObject* ObjectPolling::Build(const ObjectPoolItem& item) {
    GameObject* copy = item.objectToPool.Instantiate(&transform());
    if (!copy) return nullptr;
    // Switched off at once, so that the copy counts as free and meets the promise that a returned
    // object is inactive.
    copy->SetActive(false);
    pooledObjects.emplace_back(copy);
    return copy;
}

GameObject* ObjectPolling::GetPooledObject(std::string_view tag) {
    for (const ObjectRef& ref : pooledObjects) {
        GameObject* o = ref.get();
        if (o && !o->activeInHierarchy() && o->tag() == tag) return o;
    }
    for (const ObjectPoolItem& item : itemsToPool)
        if (item.shouldExpand && item.objectToPool && item.objectToPool.tag() == tag) return Build(item);
    return nullptr;
}

REGISTER_RECORD(ObjectPolling::ObjectPoolItem, Fields(amountToPool, objectToPool, shouldExpand));
REGISTER_COMPONENT(ObjectPolling, Fields(itemsToPool));

}  // namespace bw
