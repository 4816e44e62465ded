#pragma once
// A scene-wide pool of pre-built objects looked up by tag. A free object is one that is not
// active in the scene; callers activate what they take and return it by deactivating it.
#include "platform/scene.h"

#include <string_view>
#include <vector>

namespace bw {

class ObjectPolling : public Behaviour {
public:
    struct ObjectPoolItem {
        BW_RECORD(ObjectPoolItem)
        int amountToPool = 0;
        TemplateRef objectToPool;
        bool shouldExpand = false;
    };

    static inline Ref<ObjectPolling> SharedInstance;

    std::vector<ObjectRef> pooledObjects;  ///< every object built, in build order
    std::vector<ObjectPoolItem> itemsToPool;

    /// A free object with this tag, a newly built one (when an item of the tag may expand),
    /// or nullptr. The object is always inactive.
    GameObject* GetPooledObject(std::string_view tag);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    GameObject* Build(const ObjectPoolItem& item);
};

}  // namespace bw
