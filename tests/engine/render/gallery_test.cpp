// The gallery scene holds what it shows: 300 objects sharing 4 materials, one of every
// renderer feature, and the root the UI fills; it loads and runs headless without a word logged.
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <set>

namespace bw::test {
namespace {

// The log capture starts after the renderer is installed, so it covers loading the scene and the
// 60 frames (one second of game time) that the later checks on particles and the trail need.
TEST(Gallery, LoadsHeadlessWithEveryFeature) {
    Engine engine;
    InstallRenderer(engine, RenderMode::Headless);
    LogCapture log;
    std::string error;
    ASSERT_TRUE(SceneManager::LoadScene("Gallery", &error)) << error;
    engine.Run(60, 1.0f / 60.0f);
    EXPECT_EQ(log.CountLevel(LogLevel::Warning) + log.CountLevel(LogLevel::Error), 0u);

    // A missing object becomes a null pointer here, so the assertion ends the test before anything
    // is dereferenced.
    Transform* avenues = GameObject::Find("Avenues") ? &GameObject::Find("Avenues")->transform() : nullptr;
    ASSERT_TRUE(avenues);
    EXPECT_EQ(avenues->childCount(), 300);
    std::set<const Material*> materials;
    int statics = 0;
    for (Transform* t : avenues->children()) {
        auto* r = t->gameObject().GetComponent<MeshRenderer>();
        ASSERT_TRUE(r);
        // Collects addresses, not values: a renderer with its own copy of a material would push
        // the count above 4 even if the copy looked the same.
        materials.insert(r->sharedMaterial().get());
        statics += r->isStatic ? 1 : 0;
    }
    EXPECT_EQ(materials.size(), 4u);
    // That leaves 60 of the 300 objects dynamic, so both kinds are present.
    EXPECT_EQ(statics, 240);

    EXPECT_TRUE(GameObject::Find("GalleryCanvas"));
    ASSERT_TRUE(Camera::main());
    EXPECT_TRUE(GameObject::Find("Showcase/HeroSphere")->GetComponent<MeshRenderer>()->isVisible());
    int points = 0;
    for (Light* l : GameObject::FindObjectsOfType<Light>()) points += l->lightType == LightType::Point ? 1 : 0;
    EXPECT_EQ(points, 2);
    for (ParticleSystem* ps : GameObject::FindObjectsOfType<ParticleSystem>()) {
        EXPECT_TRUE(ps->isPlaying()) << ps->gameObject().name();
        EXPECT_GT(ps->particleCount(), 0) << ps->gameObject().name();
    }
    auto* trail = GameObject::FindObjectOfType<TrailRenderer>();
    ASSERT_TRUE(trail);
    EXPECT_GT(trail->positionCount(), 10) << "the runner orbits and leaves a trail";
    EXPECT_TRUE(RenderSettings::Current().fog);
    // The scene's fog lives in global settings; resetting them keeps it out of tests that run
    // later in this process.
    RenderSettings::Reset();
}

}  // namespace
}  // namespace bw::test
