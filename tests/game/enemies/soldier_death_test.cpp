// A soldier's death with the real wave spawner: counted at once, ragdoll, recycled into the
// pool 2 s later, the next sub-wave and the end of the wave; and the explosion kill.
#include "soldier_fixture.h"

#include "game/combat/reset_position.h"
#include "game/enemies/soldier_death.h"
#include "platform/animation.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/system.h"

#include <algorithm>

namespace bw::test {
namespace {

class SoldierDeath : public SoldierTest {
protected:
    /// The soldiers the spawner has out (children of its container).
    std::vector<AIController*> Out() const {
        std::vector<AIController*> out;
        for (Transform* t : spawn->transform().children())
            if (auto* c = t->gameObject().GetComponent<AIController>(); c && t->gameObject().activeSelf())
                out.push_back(c);
        return out;
    }
    static void Kill(AIController& soldier) { soldier.GetComponent<HealthComponent>()->Damage(1000); }
};

TEST_F(SoldierDeath, CountsAtOnceThenIsRecycledTwoSecondsLaterAndTheLastRecycleEndsTheWave) {
    struct Case {
        const char* name;
        float timeScale;  // while the last soldier is recycled
        bool ends;
    };
    for (const Case& c : {Case{"running", 1, true}, Case{"paused", 0.05f, false}}) {
        SCOPED_TRACE(c.name);
        MakeBattle();
        spawn->m_listSpawnEnemy = {Point({-5, 0, 20}), Point({5, 0, 20})};
        spawn->m_listMove = {Point({0, 0, 10})};
        spawn->listPoints = spawn->m_listMove;
        spawn->m_nowWay = 1;
        spawn->SpawnEnemy();
        std::vector<AIController*> soldiers = Out();
        ASSERT_EQ(soldiers.size(), 4u);
        ASSERT_EQ(spawn->m_int_number_AI, 4);
        ASSERT_EQ(manager->m_listAI.size(), 4u);
        engine.Frame(kDt);

        AIController* first = soldiers[0];
        Kill(*first);
        EXPECT_EQ(spawn->m_int_number_AI, 3) << "counted at the moment of death";
        EXPECT_EQ(spawn->numberInOneWave, 0);
        EXPECT_EQ(manager->m_listAI.size(), 3u) << "off the roster";
        EXPECT_TRUE(first->m_isDie);
        EXPECT_FALSE(first->enabled());
        RunFor(kRecycleDelay - 0.1f);
        EXPECT_TRUE(first->gameObject().activeSelf()) << "the corpse lies for 2 s";
        EXPECT_EQ(spawn->numberInOneWave, 0);
        RunFor(0.15f);
        EXPECT_FALSE(first->gameObject().activeSelf());
        EXPECT_EQ(first->transform().parent(), &pool->transform()) << "back in the pool";
        EXPECT_EQ(spawn->numberInOneWave, -1);
        EXPECT_TRUE(first->enabled()) << "ready for its next wave";
        EXPECT_FALSE(spawn->endWay);

        for (size_t i = 1; i < soldiers.size(); ++i) Kill(*soldiers[i]);
        EXPECT_EQ(spawn->m_int_number_AI, 0);
        EXPECT_FALSE(spawn->endWay) << "the wave ends with the last recycle, not the last death";
        Time::SetTimeScale(c.timeScale);
        // 2 s of scaled time, in real-time frames (a paused game runs 20 times slower).
        const float realSeconds = (kRecycleDelay + 0.2f) / c.timeScale;
        for (float t = 0; t < realSeconds; t += 0.25f) engine.Frame(0.25f);
        EXPECT_TRUE(Out().empty()) << "all recycled, paused or not";
        EXPECT_EQ(spawn->numberInOneWave, -4);
        EXPECT_EQ(spawn->endWay, c.ends);
        Time::SetTimeScale(1);
        DestroyImmediate(&pool->gameObject());
        DestroyImmediate(&spawn->gameObject());
    }
}

TEST_F(SoldierDeath, TheLastRecycleOfASubWaveBringsTheNextOneSecondLater) {
    MakeBattle();
    spawn->m_listSpawnEnemy = {Point({-5, 0, 20}), Point({5, 0, 20})};
    spawn->m_listMove = {Point({0, 0, 10})};
    spawn->listPoints = spawn->m_listMove;
    spawn->m_nowWay = 10;  // 13 soldiers: two sub-waves
    spawn->SpawnEnemy();
    ASSERT_EQ(spawn->m_numberEnemyInWave.size(), 2u);
    const int first = spawn->m_numberEnemyInWave[0], second = spawn->m_numberEnemyInWave[1];
    ASSERT_EQ(first + second, 13);
    ASSERT_EQ(spawn->nowWaveEnemy, 1);
    ASSERT_EQ(spawn->numberInOneWave, first);
    std::vector<AIController*> soldiers = Out();
    ASSERT_EQ(int(soldiers.size()), first);
    const int alive = spawn->m_int_number_AI;

    for (AIController* s : soldiers) Kill(*s);
    EXPECT_EQ(spawn->m_int_number_AI, alive - first);
    RunFor(kRecycleDelay - 0.1f);
    EXPECT_EQ(spawn->numberInOneWave, first) << "nothing is called at the moment of death";
    RunFor(0.15f);
    EXPECT_EQ(spawn->numberInOneWave, 0);
    EXPECT_TRUE(Out().empty());
    RunFor(0.8f);
    EXPECT_EQ(spawn->nowWaveEnemy, 1) << "the next sub-wave waits 1 s";
    RunFor(0.3f);
    EXPECT_EQ(spawn->nowWaveEnemy, 2);
    EXPECT_EQ(spawn->numberInOneWave, second);
    EXPECT_EQ(int(Out().size()), second);
    EXPECT_FALSE(spawn->endWay);
}

TEST_F(SoldierDeath, RagdollGoesPhysicalAtDeathAndIsPosedAgainWhenRecycled) {
    MakeBattle();
    AIController* soldier = MakeSoldier({0, 0, 0});
    ASSERT_TRUE(soldier);
    RunFor(0.5f);
    GameObject& o = soldier->gameObject();
    Transform* hips = o.transform().Find("Hips");
    ASSERT_TRUE(hips);
    std::vector<Rigidbody*> bones = Bones(*soldier);
    ASSERT_GE(bones.size(), 10u);
    for (Rigidbody* b : bones) EXPECT_TRUE(b->isKinematic) << b->gameObject().name();
    ASSERT_TRUE(soldier->rootBody());
    EXPECT_FALSE(soldier->rootBody()->isKinematic) << "the root's own body is physical while it lives";
    const Vector3 hipsStart = hips->localPosition();
    const float standing = hips->position().y;
    // The living soldier's bones are hit boxes: a shot from above at the bones' layer finds
    // the head.
    auto headHit = [&] {
        const GameObject& head = o.transform().Find("Hips/Spine/Chest/Head")->gameObject();
        RaycastHit hit;
        return Physics::Raycast(head.transform().position() + Vector3{0, 3, 0}, {0, -1, 0}, hit, 5,
                                1 << head.layer(), QueryTriggerInteraction::Ignore) &&
               hit.object == &head;
    };
    EXPECT_TRUE(headHit());

    Kill(*soldier);
    for (Rigidbody* b : bones) EXPECT_FALSE(b->isKinematic) << b->gameObject().name();
    EXPECT_TRUE(soldier->rootBody()->isKinematic);
    EXPECT_FALSE(soldier->_collider->enabled());
    EXPECT_FALSE(soldier->m_animator->enabled());
    EXPECT_FALSE(soldier->navMeshAgent->enabled());
    EXPECT_TRUE(soldier->navMeshAgent->isStopped());
    RunFor(1.5f);
    EXPECT_LT(hips->position().y, standing - 0.4f) << "the body falls";
    EXPECT_LT(hips->position().y, 0.6f);

    RunFor(0.6f);
    ASSERT_FALSE(o.activeSelf());
    EXPECT_LT(Vector3::Distance(hips->localPosition(), hipsStart), 1e-4f) << "the ragdoll root's pose is restored";
    EXPECT_TRUE(soldier->_collider->enabled());
    EXPECT_TRUE(soldier->navMeshAgent->enabled());

    // Handed out again: alive, animated, kinematic bones.
    AIController* again = MakeSoldier({3, 0, 0});
    ASSERT_EQ(again, soldier) << "the pool hands out the recycled soldier";
    EXPECT_FALSE(again->m_isDie);
    EXPECT_TRUE(again->m_animator->enabled());
    for (Rigidbody* b : bones) EXPECT_TRUE(b->isKinematic) << b->gameObject().name();
    EXPECT_FALSE(again->rootBody()->isKinematic);
    RunFor(0.1f);
    EXPECT_TRUE(headHit());
    const float before = again->GetComponent<HealthComponent>()->currentHealth;
    again->GetComponent<HealthComponent>()->Damage(1);
    EXPECT_FLOAT_EQ(again->GetComponent<HealthComponent>()->currentHealth, before - 1) << "it can be shot again";
}

TEST_F(SoldierDeath, ExplosionKillsEverySoldierInItsRadiusOnceAndLeavesThePlayerAlone) {
    MakeBattle();
    PlayerHealth* player = MakePlayer({0, 0, 15});
    AIController* a = MakeSoldier({0, 0, 0}, {}, 2);
    AIController* b = MakeSoldier({1.5f, 0, 1}, {}, 2);
    AIController* far = MakeSoldier({20, 0, 0}, {}, 100);
    ASSERT_TRUE(a && b && far);
    spawn->m_int_number_AI = 3;
    spawn->numberInOneWave = 3;
    manager->SetListAI(&spawn->gameObject());
    RunFor(0.5f);

    auto explode = [&](const Vector3& at) {
        GameObject* g = GameObject::Create("Explosion");
        g->transform().SetPosition(at);
        auto* e = g->AddComponent<EnemyExplosion>();
        e->radius = 4;
        e->force = 0;
        engine.Frame(kDt);
        EXPECT_TRUE(e->exploded());
    };
    explode({0, 1, 0});
    EXPECT_EQ(spawn->m_int_number_AI, 1);
    EXPECT_EQ(manager->m_listAI.size(), 1u);
    EXPECT_TRUE(a->m_isDie && b->m_isDie);
    EXPECT_FALSE(far->m_isDie);
    EXPECT_TRUE(a->m_animator->GetCurrentAnimatorStateInfo().IsName("Death")) << "dies by its animation";

    explode({0, 1, 0});
    EXPECT_EQ(spawn->m_int_number_AI, 1) << "a corpse is not counted twice";
    a->GetComponent<HealthComponent>()->Damage(1000);
    EXPECT_EQ(spawn->m_int_number_AI, 1) << "nor when shot afterwards";

    const float health = player->currentHealth;
    explode({0, 1, 15});
    EXPECT_FLOAT_EQ(player->currentHealth, health) << "the player is no soldier";
    EXPECT_TRUE(player->gameObject().activeSelf());
    EXPECT_EQ(spawn->m_int_number_AI, 1);

    RunFor(1.5f);
    EXPECT_FLOAT_EQ(player->currentHealth, health) << "the dead soldiers stopped firing";
    RunFor(0.6f);
    EXPECT_FALSE(a->gameObject().activeSelf());
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(spawn->numberInOneWave, 1) << "each recycled once";
    EXPECT_TRUE(far->gameObject().activeSelf());
}

// A pooled soldier dies as a ragdoll again and again: each time it comes back its bones sit at
// their rest offsets (the ragdoll's stretched joints carried over would grow with every death
// until the joints tore the bodies apart in a long battle).
TEST_F(SoldierDeath, ARecycledSoldierComesBackWithItsBonesAtTheirRestOffsets) {
    BuildNavigation();
    MakeBattle();
    MakePlayer({0, 0, -20});
    float worst = 0;
    for (int life = 0; life < 40; ++life) {
        AIController* s = MakeSoldier({0, 0, 10}, {{0, 0, 5}}, 2, 1, 1);
        RunFor(0.3f);
        auto* rig = s->GetComponentInChildren<HumanoidRig>();
        ASSERT_TRUE(rig);
        for (int b = 1; b < int(HumanBodyBones::LastBone); ++b) {  // the hips carry the walk
            const auto bone = HumanBodyBones(b);
            worst = std::max(worst, Vector3::Distance(rig->bone(bone)->localPosition(), rig->restPosition(bone)));
        }
        s->GetComponent<HealthComponent>()->Damage(1000);
        RunFor(kRecycleDelay + 0.3f);
    }
    EXPECT_LT(worst, 1e-4f) << "a bone came back off its rest offset";
}

// The ragdoll's joints are built again each time a soldier comes out of the pool, from the pose
// its bones have then. A soldier standing and aiming must show the same joint angles and closed
// pivots in every life, however its last corpse was thrown about. Taken from the pose a corpse
// fell into, each death became the next life's rest: the limbs folded past their limits, the
// pivots opened further with every blast, and within a few lives the joints flung the bones
// apart faster than the physics accepts (the non-finite motion of long battles).
TEST_F(SoldierDeath, ARecycledSoldiersJointsKeepTheirRestPoseFromLifeToLife) {
    MakeBattle();
    MakePlayer({0, 0, -20});
    LogCapture log;
    std::vector<float> firstAngles;
    float worstGap = 0, worstTurn = 0;
    for (int life = 0; life < 20; ++life) {
        AIController* s = MakeSoldier({0, 0, 10}, {}, 100, 1, 1);  // stands and aims, never fires
        RunFor(0.3f);
        std::vector<HingeJoint*> joints = s->GetComponentsInChildren<HingeJoint>();
        ASSERT_GE(joints.size(), 9u);
        for (size_t i = 0; i < joints.size(); ++i) {
            ASSERT_TRUE(joints[i]->isSimulated()) << joints[i]->gameObject().name();
            worstGap = std::max(worstGap, Vector3::Distance(joints[i]->anchorWorld(), joints[i]->connectedAnchorWorld()));
            if (life == 0) firstAngles.push_back(joints[i]->angle());
            else worstTurn = std::max(worstTurn, std::fabs(joints[i]->angle() - firstAngles[i]));
        }
        s->GetComponent<HealthComponent>()->Damage(1000);
        RunFor(0.5f);
        // A grenade beside the corpse throws the limbs about.
        GameObject* blast = GameObject::Create("Explosion");
        blast->transform().SetPosition({0.5f, 0.2f, 10.5f});
        auto* e = blast->AddComponent<EnemyExplosion>();
        e->radius = 4;
        e->force = 300;
        RunFor(kRecycleDelay);
        ASSERT_FALSE(s->gameObject().activeSelf());
    }
    EXPECT_LT(worstGap, 1e-3f) << "a joint's pivots came apart in the aiming pose (metres)";
    EXPECT_LT(worstTurn, 1.0f) << "a joint's angle in the aiming pose moved between lives (degrees)";
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0u) << (log.lines().empty() ? "" : log.lines().front().second);
}

}  // namespace
}  // namespace bw::test
