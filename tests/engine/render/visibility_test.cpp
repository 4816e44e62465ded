// Visibility computed headless: culling groups report exactly when a sphere crosses the
// frustum, renderers get OnBecameVisible/OnBecameInvisible against every enabled camera.
#include "platform/loop.h"
#include "platform/mesh.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace bw::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

/// Counts the visibility calls its object receives.
class SeenProbe : public Behaviour {
public:
    int becameVisible = 0, becameInvisible = 0;
    void OnBecameVisible() override { ++becameVisible; }
    void OnBecameInvisible() override { ++becameInvisible; }
};
REGISTER_COMPONENT(SeenProbe);

class Visibility : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetSize(1280, 720);
        ASSERT_EQ(InstallRenderer(engine, RenderMode::Headless), RenderMode::Headless);
        GameObject* c = GameObject::Create("Eye");
        c->SetTag("MainCamera");
        cam = c->AddComponent<Camera>();  // at the origin looking down +Z
    }
    /// x of the right frustum edge at depth z for a sphere of radius r (touching from outside).
    float RightEdge(float z, float r) const {
        float tanH = Mathf::Tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad) * cam->aspect();
        float a = Mathf::Atan(tanH);  // half the horizontal angle
        return (z * Mathf::Sin(a) + r) / Mathf::Cos(a);
    }
    GameObject* Crate(const Vector3& at) {
        GameObject* o = GameObject::Create("Crate");
        o->transform().SetPosition(at);
        o->AddComponent<MeshFilter>();
        o->AddComponent<MeshRenderer>();
        o->AddComponent<SeenProbe>();
        return o;
    }
    Engine engine;
    Camera* cam = nullptr;
};

TEST_F(Visibility, CullingGroupReportsExactlyWhenTheSphereCrossesTheEdge) {
    const float z = 20, r = 1.5f;
    const float edge = RightEdge(z, r);
    CullingGroup group;
    std::vector<CullingGroupEvent> events;
    group.onStateChanged = [&](const CullingGroupEvent& e) { events.push_back(e); };
    group.SetTargetCamera(cam);
    group.SetBoundingSpheres({{{edge + 0.01f, 0, z}, r}, {{0, 0, z}, r}});
    EXPECT_FALSE(group.IsVisible(0)) << "the first state is known at once";
    EXPECT_TRUE(group.IsVisible(1));
    engine.Frame(kDt);
    EXPECT_TRUE(events.empty()) << "no change, no call";

    // Step the sphere across the edge in 2 cm steps: one call, on the step that crosses.
    int crossedAt = -1;
    for (int step = 1; step <= 3; ++step) {
        group.SetBoundingSpheres({{{edge + 0.01f - 0.02f * step, 0, z}, r}, {{0, 0, z}, r}});
        engine.Frame(kDt);
        if (!events.empty() && crossedAt < 0) crossedAt = step;
    }
    EXPECT_EQ(crossedAt, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].index, 0);
    EXPECT_TRUE(events[0].isVisible);
    EXPECT_FALSE(events[0].wasVisible);
    EXPECT_TRUE(events[0].hasBecomeVisible());

    // And out again; the camera turning away hides the other sphere as well.
    events.clear();
    group.SetBoundingSpheres({{{edge + 0.01f, 0, z}, r}, {{0, 0, z}, r}});
    cam->transform().SetEulerAngles({0, 180, 0});
    engine.Frame(kDt);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].hasBecomeInvisible());
    EXPECT_TRUE(events[1].hasBecomeInvisible());
    EXPECT_EQ(events[1].index, 1);
}

TEST_F(Visibility, CullingGroupWithoutAWorkingCameraSeesNothing) {
    CullingGroup group;
    int calls = 0;
    group.onStateChanged = [&](const CullingGroupEvent& e) {
        ++calls;
        EXPECT_FALSE(e.isVisible);
    };
    group.SetTargetCamera(cam);
    group.SetBoundingSpheres({{{0, 0, 10}, 1}});
    ASSERT_TRUE(group.IsVisible(0));
    cam->SetEnabled(false);
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1);
    cam->SetEnabled(true);
    group.onStateChanged = nullptr;
    engine.Frame(kDt);
    EXPECT_TRUE(group.IsVisible(0));
    group.onStateChanged = [&](const CullingGroupEvent&) { ++calls; };
    Destroy(&cam->gameObject());
    engine.Frame(kDt);
    EXPECT_EQ(calls, 2) << "a destroyed camera is a missing camera";
    EXPECT_FALSE(group.IsVisible(0));
}

TEST_F(Visibility, DisabledGroupsAreQuietAndCountLimitsTheSpheres) {
    CullingGroup group;
    int calls = 0;
    group.onStateChanged = [&](const CullingGroupEvent&) { ++calls; };
    group.SetTargetCamera(cam);
    group.SetBoundingSpheres({{{0, 0, 10}, 1}, {{0, 0, 10}, 1}});
    group.enabled = false;
    cam->transform().SetEulerAngles({0, 180, 0});
    engine.Frame(kDt);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(group.IsVisible(0)) << "not checked while disabled";
    group.SetBoundingSphereCount(1);
    EXPECT_FALSE(group.IsVisible(1)) << "beyond the count";
    group.enabled = true;
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1) << "only the counted sphere reports";
}

TEST_F(Visibility, ACallbackMayDestroyItsGroup) {
    auto group = std::make_unique<CullingGroup>();
    int calls = 0;
    group->onStateChanged = [&](const CullingGroupEvent&) {
        ++calls;
        group.reset();
    };
    group->SetTargetCamera(cam);
    group->SetBoundingSpheres({{{0, 0, 10}, 1}, {{0, 1, 10}, 1}});
    cam->transform().SetEulerAngles({0, 180, 0});
    engine.Frame(kDt);
    EXPECT_EQ(calls, 1) << "the second change is not delivered to a deleted group";
    engine.Frame(kDt);
}

TEST_F(Visibility, RenderersHearWhenAnyEnabledCameraStartsOrStopsSeeingThem) {
    GameObject* crate = Crate({0, 0, 10});
    auto* probe = crate->GetComponent<SeenProbe>();
    auto* r = crate->GetComponent<MeshRenderer>();
    EXPECT_FALSE(r->isVisible()) << "nothing is visible before the first check";
    engine.Frame(kDt);
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(probe->becameVisible, 1);
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameVisible, 1) << "called on change only";

    crate->transform().SetPosition({0, 0, -10});
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameInvisible, 1);
    // A second camera looking back sees it.
    GameObject* back = GameObject::Create("Back");
    back->transform().SetEulerAngles({0, 180, 0});
    auto* rear = back->AddComponent<Camera>();
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameVisible, 2);
    // Its culling mask can leave the crate's layer out.
    rear->cullingMask = ~(1 << 9);
    crate->SetLayer(9);
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameInvisible, 2);
    crate->SetLayer(0);
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameVisible, 3);
    // A hidden renderer is not visible.
    r->SetEnabled(false);
    engine.Frame(kDt);
    EXPECT_FALSE(r->isVisible());
    EXPECT_EQ(probe->becameInvisible, 3);
}

TEST_F(Visibility, BoundsFollowScaleAndRotationAtTheEdge) {
    // A long plank whose centre is out of view but whose end reaches into it.
    float edge = RightEdge(20, 0);
    GameObject* plank = Crate({edge + 3, 0, 20});
    plank->GetComponent<MeshFilter>()->size = {1, 1, 1};
    plank->transform().SetLocalScale({1, 1, 1});
    engine.Frame(kDt);
    EXPECT_FALSE(plank->GetComponent<MeshRenderer>()->isVisible());
    plank->transform().SetLocalScale({8, 1, 1});
    engine.Frame(kDt);
    EXPECT_TRUE(plank->GetComponent<MeshRenderer>()->isVisible());
    plank->transform().SetEulerAngles({0, 0, 90});  // now long along y
    engine.Frame(kDt);
    EXPECT_FALSE(plank->GetComponent<MeshRenderer>()->isVisible());
}

TEST_F(Visibility, StaticRenderersAgreeWithTheirOwnBoxesAsTheCameraTurnsAndMoves) {
    // A town of static crates over many ground cells (some on layer 9) while the camera walks
    // and turns and its mask drops layer 9 now and then; crates are switched off, back on and
    // destroyed on the way. Every crate's state is the rule's: enabled, on a layer the camera
    // shows, and its box touching the frustum.
    std::vector<Ref<Renderer>> crates;
    for (int x = -6; x <= 6; ++x)
        for (int z = -6; z <= 6; ++z) {
            GameObject* o = Crate({x * 13.0f, float(z % 3), z * 13.0f});
            o->GetComponent<MeshRenderer>()->isStatic = true;
            if ((x * 7 + z) % 5 == 0) o->SetLayer(9);
            crates.emplace_back(o->GetComponent<MeshRenderer>());
        }
    auto touches = [](const Plane planes[6], const Bounds& b) {
        for (int i = 0; i < 6; ++i) {
            const Vector3& n = planes[i].normal;
            float r = b.extents.x * std::fabs(n.x) + b.extents.y * std::fabs(n.y) + b.extents.z * std::fabs(n.z);
            if (planes[i].GetDistanceToPoint(b.center) + r < 0) return false;
        }
        return true;
    };
    int wrong = 0, checked = 0;
    for (int step = 0; step < 60; ++step) {
        cam->transform().SetPosition({step * 1.5f - 45, 1, std::sin(step * 0.3f) * 20});
        cam->transform().SetEulerAngles({step % 7 == 0 ? 30.0f : 0.0f, step * 13.0f, 0});
        cam->cullingMask = step % 10 < 4 ? ~(1 << 9) : ~0;
        if (step == 20) crates[40]->SetEnabled(false);
        if (step == 30) crates[40]->SetEnabled(true);
        if (step == 35) Destroy(&crates[41]->gameObject());
        engine.Frame(kDt);
        Plane planes[6];
        cam->FrustumPlanes(planes);
        int seen = 0;
        for (Ref<Renderer>& ref : crates) {
            Renderer* r = ref.get();
            if (!r) continue;
            bool want = r->isActiveAndEnabled() && ((cam->cullingMask >> r->gameObject().layer()) & 1) &&
                        touches(planes, r->bounds());
            seen += want ? 1 : 0;
            wrong += r->isVisible() != want ? 1 : 0;
            ++checked;
        }
        EXPECT_EQ(Rendering::Stats().visibleRenderers, seen) << "step " << step;
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << " checks";
}

TEST_F(Visibility, HeadlessTestsOnlyTheMovingRenderersSomethingReads) {
    GameObject* plain = GameObject::Create("Plain");  // no listener: nothing reads it yet
    plain->transform().SetPosition({0, 0, 10});
    plain->AddComponent<MeshFilter>();
    auto* r = plain->AddComponent<MeshRenderer>();
    Crate({0, 0, -10});
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().visibleRenderers, 0) << "the plain renderer is not tested";
    EXPECT_TRUE(r->isVisible()) << "the first read tests it against the last pass's camera";
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().visibleRenderers, 1) << "and from then on every frame";
    plain->transform().SetPosition({0, 0, -10});
    engine.Frame(kDt);
    EXPECT_FALSE(r->isVisible());
}

TEST_F(Visibility, AListenerAddedLaterStartsFromItsRenderersState) {
    GameObject* plain = GameObject::Create("Plain");
    plain->transform().SetPosition({0, 0, 10});
    plain->AddComponent<MeshFilter>();
    plain->AddComponent<MeshRenderer>();
    engine.Frame(kDt);
    engine.Frame(kDt);
    auto* probe = plain->AddComponent<SeenProbe>();
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameVisible, 0) << "in view all along: no change to hear of";
    EXPECT_TRUE(plain->GetComponent<MeshRenderer>()->isVisible());
    plain->transform().SetPosition({0, 0, -10});
    engine.Frame(kDt);
    EXPECT_EQ(probe->becameInvisible, 1);
    // A listener on a renderer made since the last pass hears its first sight, as ever.
    GameObject* late = GameObject::Create("Late");
    late->transform().SetPosition({1, 0, 10});
    late->AddComponent<MeshFilter>();
    late->AddComponent<MeshRenderer>();
    auto* lateProbe = late->AddComponent<SeenProbe>();
    engine.Frame(kDt);
    EXPECT_EQ(lateProbe->becameVisible, 1);
}

TEST_F(Visibility, HeadlessInstallDrawsNothingAndCountsVisibleRenderers) {
    EXPECT_EQ(CurrentRenderMode(), RenderMode::Headless);
    Crate({0, 0, 10});
    Crate({0, 0, -10});
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().drawCalls, 0);
    EXPECT_EQ(Rendering::Stats().visibleRenderers, 1);
    std::string error;
    EXPECT_FALSE(Rendering::SaveScreenshot("/tmp/never.png", &error));
    EXPECT_FALSE(error.empty());
}

TEST(RendererInstall, WithoutADisplayFallsBackToHeadless) {
    Engine engine;
    // Tests run with SDL's dummy driver, which has no GL.
    EXPECT_EQ(InstallRenderer(engine, RenderMode::Window), RenderMode::Headless);
    EXPECT_EQ(CurrentRenderMode(), RenderMode::Headless);
    engine.Run(3, kDt);
}

}  // namespace
}  // namespace bw::test
