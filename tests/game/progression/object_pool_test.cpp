// The object pool: hand-out order, expansion, free objects under inactive parents.
#include "engine/core/template.h"
#include "game/progression/object_polling.h"
#include "platform/loop.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

// Each test builds a pool on a running Engine, asks it for copies by tag and switches those copies
// on or off by hand, because the pool tells a free copy from a taken one by whether it is active.
class Pool : public ::testing::Test {
protected:
    // The bullet item stands first, so with amount 3 the bullet is pooledObjects[0] and the
    // soldiers are 1 to 3. Asking for AI therefore also shows that the lookup goes by tag and not
    // by position.
    ObjectPolling* MakePool(int amount, bool expand) {
        std::string err;
        auto t = CompileTemplate(R"({"name": "Soldier", "tag": "AI"})", "soldier.json", false, &err);
        auto b = CompileTemplate(R"({"name": "Bullet", "tag": "BulletAI"})", "bullet.json", false, &err);
        auto* pool = GameObject::Create("Pool")->AddComponent<ObjectPolling>();
        pool->itemsToPool = {{1, TemplateRef(b), false}, {amount, TemplateRef(t), expand}};
        // The items must be set before this frame, since the copies are built during it.
        engine.Frame(0.016f);
        return pool;
    }
    Engine engine;
};

TEST_F(Pool, HandsOutCopiesInBuildOrderAndReusesReturnedOnes) {
    ObjectPolling* pool = MakePool(3, false);
    EXPECT_EQ(ObjectPolling::SharedInstance.get(), pool);
    ASSERT_EQ(pool->pooledObjects.size(), 4u);
    std::vector<GameObject*> got;
    for (int i = 0; i < 3; ++i) {
        GameObject* o = pool->GetPooledObject("AI");
        ASSERT_TRUE(o);
        EXPECT_FALSE(o->activeSelf());
        // The pool hands the copy out inactive and leaves switching it on to the caller; without
        // this line the next call would return the same copy.
        o->SetActive(true);
        got.push_back(o);
    }
    EXPECT_EQ(got[0], pool->pooledObjects[1].get());
    EXPECT_EQ(got[2], pool->pooledObjects[3].get());
    EXPECT_EQ(pool->GetPooledObject("AI"), nullptr);
    got[1]->SetActive(false);
    EXPECT_EQ(pool->GetPooledObject("AI"), got[1]);
    EXPECT_EQ(pool->GetPooledObject("Blood"), nullptr);
    EXPECT_EQ(pool->GetPooledObject("ai"), nullptr) << "tags compare case-sensitively";
    EXPECT_EQ(pool->pooledObjects.size(), 4u) << "nothing built for unknown tags";
}

TEST_F(Pool, ExpandsWhenAllowedAndCountsObjectsUnderInactiveParentsAsFree) {
    ObjectPolling* pool = MakePool(3, true);
    for (int i = 0; i < 3; ++i) pool->GetPooledObject("AI")->SetActive(true);
    GameObject* fourth = pool->GetPooledObject("AI");
    ASSERT_TRUE(fourth);
    EXPECT_FALSE(fourth->activeSelf());
    // One bullet, three soldiers and the one added by expanding.
    EXPECT_EQ(pool->pooledObjects.size(), 5u);
    EXPECT_EQ(pool->pooledObjects.back().get(), fourth);
    fourth->SetActive(true);
    GameObject* container = GameObject::Create("Container");
    fourth->transform().SetParent(&container->transform());
    // The fourth soldier keeps its own active flag, so a check of activeSelf alone would call it
    // taken and the pool would grow once more.
    container->SetActive(false);
    EXPECT_EQ(pool->GetPooledObject("AI"), fourth) << "active itself, but under an inactive parent";
}

// An item of the asked tag that may not expand is passed over; the walk goes on to a later
// item of the same tag that may, and the copy comes from that item's template.
TEST_F(Pool, ANonExpandingItemOfTheTagIsPassedOverForALaterOneThatExpands) {
    std::string err;
    auto fixed = CompileTemplate(R"({"name": "Rifleman", "tag": "AI"})", "rifleman.json", false, &err);
    auto grows = CompileTemplate(R"({"name": "Grenadier", "tag": "AI"})", "grenadier.json", false, &err);
    auto* pool = GameObject::Create("Pool")->AddComponent<ObjectPolling>();
    // An amount of 0 builds nothing up front, so a Grenadier can come only from expansion.
    pool->itemsToPool = {{1, TemplateRef(fixed), false}, {0, TemplateRef(grows), true}};
    engine.Frame(0.016f);
    ASSERT_EQ(pool->pooledObjects.size(), 1u);
    pool->GetPooledObject("AI")->SetActive(true);
    GameObject* extra = pool->GetPooledObject("AI");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->name(), "Grenadier(Clone)");
    EXPECT_EQ(pool->pooledObjects.size(), 2u);
}

}  // namespace
}  // namespace bw
