// Explosions: the kill hook once per health component in the radius, the push on bodies.
#include "rig.h"
#include "platform/physics.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bw::fps::test {
namespace {

class RecordingExplosion : public Explosion {
public:
    std::vector<std::string> killed;
    // The base is not called, so the victims stay alive and the list holds one name for each run
    // of the hook.
    void Kill(DamageHandler& victim) override { killed.push_back(victim.gameObject().name()); }
};
REGISTER_COMPONENT_DERIVED(RecordingExplosion, Explosion);

using Explosions = KitTest;

GameObject* Box(const std::string& name, const Vector3& at, int layer = 0) {
    GameObject* g = GameObject::Create(name);
    g->transform().SetPosition(at);
    g->SetLayer(layer);
    g->AddComponent<BoxCollider>();
    return g;
}

// Each object that must be left out fails for one reason only: Far is 8 away with a radius of 5,
// Masked is near but on layer 9, and Scenery has no health component.
TEST_F(Explosions, KillHookRunsOncePerHealthComponentInTheRadius) {
    Box("Near", {1, 0, 0})->AddComponent<DamageHandler>();
    Box("Far", {8, 0, 0})->AddComponent<DamageHandler>();
    Box("Masked", {0, 0, 2}, 9)->AddComponent<DamageHandler>();
    Box("Scenery", {0, 0, -2});
    // A body of two child colliders with its health on the body's object: one victim.
    GameObject* gunship = GameObject::Create("Gunship");
    gunship->transform().SetPosition({-2, 0, 0});
    gunship->AddComponent<Rigidbody>()->useGravity = false;
    gunship->AddComponent<DamageHandler>();
    // The parts end up at x -2.5 and -1.5, both inside the radius. A blast that worked per
    // collider would therefore list Gunship twice.
    for (float x : {-0.5f, 0.5f}) {
        GameObject* part = GameObject::Create("Part", &gunship->transform());
        part->transform().SetLocalPosition({x, 0, 0});
        part->AddComponent<BoxCollider>()->size = {0.8f, 0.8f, 0.8f};
    }
    GameObject* blast = GameObject::Create("Blast");
    auto* e = blast->AddComponent<RecordingExplosion>();
    e->radius = 5;
    // All bits are set except bit 9, so each layer but Masked's is hit.
    e->layerMask = ~(1 << 9);
    e->force = 0;
    engine.Frame(1.0f / 60);  // it goes off when it starts
    // The order in which colliders are found is not part of the test, so the names are sorted
    // before the comparison.
    std::sort(e->killed.begin(), e->killed.end());
    EXPECT_EQ(e->killed, (std::vector<std::string>{"Gunship", "Near"}));
    e->Explode();
    EXPECT_EQ(e->killed.size(), 2u) << "it goes off once";
}

TEST_F(Explosions, DefaultKillKillsAndTheBlastPushesBodies) {
    GameObject* soldier = Box("Soldier", {0, 0, 2});
    auto* health = soldier->AddComponent<DamageHandler>();
    health->minDeathDelay = health->maxDeathDelay = 1;  // keep it around to look at
    GameObject* crate = Box("Crate", {2, 0, 0});
    auto* body = crate->AddComponent<Rigidbody>();
    body->useGravity = false;
    GameObject* blast = GameObject::Create("Blast");
    // The object stays inactive while the fields are filled, so the explosion cannot go off with
    // its default values.
    blast->SetActive(false);
    auto* e = blast->AddComponent<Explosion>();
    e->radius = 4;
    e->force = 10;
    e->lifetime = 0.5f;
    blast->SetActive(true);
    engine.Frame(1.0f / 60);
    // The death delay is one second, yet the soldier already counts as dead on the frame of the
    // blast.
    EXPECT_TRUE(health->IsDead());
    engine.Run(3, 1.0f / 60);
    // The blast sits at the origin and the crate at x 2, so a push away from the centre runs along
    // positive x.
    EXPECT_GT(body->velocity().x, 0.5f) << "pushed away from the centre";
    ObjectRef ref = blast;
    // Together with the 4 frames already run, 40 more make about 0.73 seconds, which is past the
    // lifetime of 0.5.
    engine.Run(40, 1.0f / 60);
    EXPECT_FALSE(ref) << "destroyed after its lifetime";
}

}  // namespace
}  // namespace bw::fps::test
