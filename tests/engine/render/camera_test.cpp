// Camera maths without GL: projections, screen and viewport conversions round-trip, rays,
// viewport rectangles, behind-the-camera depth, and which camera is "main".
#include "platform/loop.h"
#include "platform/render.h"

#include <gtest/gtest.h>

namespace bw::test {
namespace {

// Compares each axis on its own, so one tolerance covers x and y in pixels (or viewport fractions)
// as well as z in metres. A miss is recorded and the test goes on.
void ExpectNear(const Vector3& a, const Vector3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The screen size is global state that the camera maths reads, so it is set to 1280 x 720 before a
// test and put back afterwards; one test changes it to 800 x 600.
class Cameras : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetSize(1280, 720); }
    void TearDown() override { Screen::SetSize(1280, 720); }
    // The default tag makes the new camera a candidate for Camera::main(). The returned pointer
    // belongs to its game object and dies with it.
    Camera* Make(const Vector3& pos, const Vector3& euler, const char* tag = "MainCamera") {
        GameObject* o = GameObject::Create("Cam");
        o->SetTag(tag);
        o->transform().SetPosition(pos);
        o->transform().SetEulerAngles(euler);
        return o->AddComponent<Camera>();
    }
    Engine engine;
};

TEST_F(Cameras, CentreAndCornersOfTheView) {
    Camera* cam = Make({0, 0, 0}, {0, 0, 0});
    // Half of 1280 x 720 is (640, 360); z comes back as the depth in metres, not as a normalised
    // value.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {640, 360, 10}, 1e-3f, "straight ahead is the centre");
    // The top edge of a 60 degree vertical view at 10 m is 10 tan 30 up.
    float top = 10 * Mathf::Tan(30 * Mathf::Deg2Rad);
    ExpectNear(cam->WorldToViewportPoint({0, top, 10}), {0.5f, 1, 10}, 1e-4f, "top edge");
    // Half the width is half the height times the aspect: 5.77 x 16 / 9 = 10.26 m at 10 m depth.
    float right = top * 1280.0f / 720.0f;
    ExpectNear(cam->WorldToViewportPoint({right, -top, 10}), {1, 0, 10}, 1e-4f, "bottom-right corner");
    // The perspective divide is by a negative depth here, which flips the sign: 3 / -5 puts a
    // point on the right to the left of the centre.
    Vector3 behind = cam->WorldToScreenPoint({3, 0, -5});
    EXPECT_NEAR(behind.z, -5, 1e-4) << "behind the camera reads negative depth";
    EXPECT_LT(behind.x, 640) << "and lands mirrored: right-behind projects to the left half";
}

TEST_F(Cameras, ScreenPointsAndRaysRoundTripForAnyPoseAndRect) {
    struct Case { Vector3 pos, euler; Rect rect; float fov; };
    // The poses add pitch, yaw, roll and a nearly vertical view; the last two cases also use only
    // part of the screen.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}, 60},
        {{3, 7, -24}, {14, 30, 0}, {0, 0, 1, 1}, 45},
        {{-5, 2, 8}, {-20, 200, 10}, {0.5f, 0, 0.5f, 1}, 75},
        {{0, 50, 0}, {89, 0, 0}, {0, 0, 0.4f, 0.4f}, 20},
    };
    // Some points lie outside the smaller rects, so the conversions must extrapolate, not clamp: x
    // = 100 in the right half gives viewport x (100 - 640) / 640 = -0.84. The smallest depth, 0.5,
    // must stay beyond the near plane, or the ray check below would look backwards.
    const Vector3 screens[] = {{100, 50, 3}, {640, 360, 25}, {1279, 719, 150}, {5, 700, 0.5f}};
    for (const Case& c : cases) {
        Camera* cam = Make(c.pos, c.euler);
        cam->rect = c.rect;
        cam->fieldOfView = c.fov;
        for (const Vector3& s : screens) {
            Vector3 world = cam->ScreenToWorldPoint(s);
            // Rounding error grows with distance, so the tolerance does too: about 0.01 at 0.5 m
            // and 0.025 at 150 m.
            ExpectNear(cam->WorldToScreenPoint(world), s, 1e-4f * s.z + 0.01f, "screen -> world -> screen");
            // The ray through the point starts on the near plane and passes through the world point.
            Ray ray = cam->ScreenPointToRay(s);
            EXPECT_NEAR(cam->WorldToScreenPoint(ray.origin).z, cam->nearClipPlane, 1e-3f);
            // Measured from the ray's origin, not from the camera's position, because the ray
            // starts on the near plane.
            Vector3 toPoint = world - ray.origin;
            EXPECT_NEAR(Vector3::Angle(ray.direction, toPoint), 0, 0.05f);
            EXPECT_NEAR(ray.direction.magnitude(), 1, 1e-5f);
            Vector3 vp = cam->ScreenToViewportPoint(s);
            ExpectNear(cam->ViewportToScreenPoint(vp), s, 1e-3f, "viewport <-> screen");
            Ray vray = cam->ViewportPointToRay(vp);
            ExpectNear(vray.direction, ray.direction, 1e-5f, "viewport ray == screen ray");
        }
        DestroyImmediate(&cam->gameObject());
    }
}

TEST_F(Cameras, ViewportRectsMapToPixelsAndClipToTheScreen) {
    Camera* cam = Make({0, 0, 0}, {0, 0, 0});
    // Half of 1280 gives a 640 x 720 area, and the aspect follows that area, not the screen.
    cam->rect = Rect{0.5f, 0, 0.5f, 1};
    EXPECT_EQ(cam->pixelRect(), (Rect{640, 0, 640, 720}));
    EXPECT_EQ(cam->pixelWidth(), 640);
    EXPECT_FLOAT_EQ(cam->aspect(), 640.0f / 720.0f);
    // Straight ahead lands in the middle of the right half.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {960, 360, 10}, 1e-3f, "inset centre");
    // Unclipped, this rect would run from (1024, 576) to (1664, 936).
    cam->rect = Rect{0.8f, 0.8f, 0.5f, 0.5f};
    EXPECT_EQ(cam->pixelRect(), Rect::MinMaxRect(1024, 576, 1280, 720)) << "clipped at the screen edge";
    // The same camera must pick up the new screen size; its rect goes back to full so that the
    // clip above plays no part.
    Screen::SetSize(800, 600);
    cam->rect = Rect{0, 0, 1, 1};
    EXPECT_EQ(cam->pixelHeight(), 600);
    EXPECT_FLOAT_EQ(cam->aspect(), 800.0f / 600.0f);
}

TEST_F(Cameras, ProjectionMatchesTheFrustumPlanes) {
    Camera* cam = Make({1, 2, 3}, {10, 40, 0});
    cam->nearClipPlane = 0.5f;
    cam->farClipPlane = 100;
    Plane planes[6];
    cam->FrustumPlanes(planes);
    // The planes face inward, so a negative distance to any one of them means outside. The 1 mm
    // slack absorbs rounding.
    auto inside = [&](const Vector3& p) {
        for (const Plane& pl : planes)
            if (pl.GetDistanceToPoint(p) < -1e-3f) return false;
        return true;
    };
    EXPECT_TRUE(inside(cam->ViewportToWorldPoint({0.5f, 0.5f, 50})));
    // Close to the top-left corner and just past the near plane at 0.5, so an inside point is
    // tried near several planes at once.
    EXPECT_TRUE(inside(cam->ViewportToWorldPoint({0.01f, 0.99f, 0.6f})));
    // Each of the four outside points breaks one limit only, so a failure points to the plane that
    // is wrong.
    EXPECT_FALSE(inside(cam->ViewportToWorldPoint({0.5f, 0.5f, 0.4f}))) << "before the near plane";
    EXPECT_FALSE(inside(cam->ViewportToWorldPoint({0.5f, 0.5f, 101}))) << "past the far plane";
    EXPECT_FALSE(inside(cam->ViewportToWorldPoint({1.02f, 0.5f, 10}))) << "right of the view";
    EXPECT_FALSE(inside(cam->ViewportToWorldPoint({0.5f, -0.02f, 10}))) << "below the view";
}

TEST_F(Cameras, MainIsTheFirstEnabledTaggedCameraAndAllAreSortedByDepth) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* untagged = Make({0, 0, 0}, {0, 0, 0}, "Untagged");
    Camera* first = Make({0, 0, 0}, {0, 0, 0});
    Camera* second = Make({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Camera::main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second) << "a disabled camera is not main";
    second->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    second->gameObject().SetActive(true);
    // The second camera is active again but no longer tagged, so only the re-enabled first one can
    // be main.
    second->gameObject().SetTag("Untagged");
    first->SetEnabled(true);
    EXPECT_EQ(Camera::main(), first);
    Destroy(&first->gameObject());
    EXPECT_EQ(Camera::main(), nullptr) << "destroyed cameras are gone at once outside a frame";

    // The depths run against the order of creation, so a list left in creation order would fail.
    // Untagged cameras are listed too.
    untagged->depth = 1;
    second->depth = -1;
    auto all = Camera::allCameras();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], second);
    EXPECT_EQ(all[1], untagged);
}

}  // namespace
}  // namespace bw::test
