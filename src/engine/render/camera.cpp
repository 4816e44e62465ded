// Cameras: projection, screen and viewport conversions, the main camera; and the Screen.
#include "engine/render/registry.h"
#include "platform/input.h"

#include <algorithm>

namespace bw {

namespace {
struct ScreenState {
    int width = 1280, height = 720;
    bool fullScreen = false;
    float dpiScale = 1;
    std::function<void(bool)> fullScreenHook;
};
// The state is a function-local static, built on first use, so code that runs during static
// initialisation can already call it. The Screen functions and the window's setters in this file
// share this one instance.
ScreenState& ScreenData() {
    static ScreenState s;
    return s;
}
}  // namespace

namespace Screen {
int width() { return ScreenData().width; }
int height() { return ScreenData().height; }
// Negative sizes become 0. A zero size leaves cameras with an empty pixelRect, which aspect() and
// ScreenToViewportPoint guard against.
void SetSize(int w, int h) {
    ScreenData().width = std::max(w, 0);
    ScreenData().height = std::max(h, 0);
    // Pointer coordinates and the UI's canvas scale read the same size.
    UiScreen::SetSize(ScreenData().width, ScreenData().height);
}
bool fullScreen() { return ScreenData().fullScreen; }
// The flag is stored before the hook runs, so a hook that reads Screen::fullScreen() sees the new
// value. Without a hook only the flag changes.
void SetFullScreen(bool on) {
    ScreenData().fullScreen = on;
    if (ScreenData().fullScreenHook) ScreenData().fullScreenHook(on);
}
float dpiScale() { return ScreenData().dpiScale; }
}  // namespace Screen

namespace render {
/// The window sets these: how full screen is applied and the drawable scale.
void SetFullScreenHook(std::function<void(bool)> hook) { ScreenData().fullScreenHook = std::move(hook); }
// Writes the flag directly instead of calling SetFullScreen, so reporting the window's state does
// not run the full-screen hook again.
void SetScreenState(int w, int h, float dpi, bool fullScreen) {
    Screen::SetSize(w, h);
    ScreenData().dpiScale = dpi;
    ScreenData().fullScreen = fullScreen;
}
}  // namespace render

REGISTER_RECORD(CameraRect, Fields(x, y, width, height));

void Camera::Awake() { render::Reg().cameras.push_back(this); }

// The registry holds raw pointers, so a camera must leave it here or main() and allCameras() would
// walk a dangling one.
void Camera::OnDestroy() {
    auto& list = render::Reg().cameras;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// With several eligible cameras, the one whose Awake ran first wins; null when there is none.
Camera* Camera::main() {
    for (Camera* c : render::Reg().cameras)
        if (c->isActiveAndEnabled() && !c->isDestroying() && c->gameObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : render::Reg().cameras)
        if (c->isActiveAndEnabled()) out.push_back(c);
    // A stable sort keeps cameras of equal depth in registration order, so their order does not
    // change between calls.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

Rect Camera::pixelRect() const {
    // The rect is clipped to the screen, as a viewport cannot reach past it.
    float x0 = Mathf::Clamp01(rect.xMin()), y0 = Mathf::Clamp01(rect.yMin());
    // For example, a rect with x -0.25 and width 0.5 on a 1280-pixel screen spans 0 to 0.25 after
    // clamping, which is pixels 0 to 320.
    float x1 = Mathf::Clamp01(rect.xMax()), y1 = Mathf::Clamp01(rect.yMax());
    float w = float(Screen::width()), h = float(Screen::height());
    return Rect::MinMaxRect(x0 * w, y0 * h, x1 * w, y1 * h);
}

int Camera::pixelWidth() const { return int(pixelRect().width + 0.5f); }
int Camera::pixelHeight() const { return int(pixelRect().height + 0.5f); }

float Camera::aspect() const {
    Rect r = pixelRect();
    // An empty rect gives 1, which avoids dividing by zero and keeps the projection matrix finite
    // in this term.
    return r.height > 0 && r.width > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::View(transform().position(), transform().rotation());
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector3 v = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4::FromXYZ(v, 1);
    float w = clip.w;
    // Keeps the divisor away from zero for points in the camera's plane, while preserving its
    // sign.
    if (Mathf::Abs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
    // z is the camera-space depth rather than the projected one, which is what
    // ViewportToWorldPoint needs to reverse the conversion.
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, v.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
    float tanHalf = Mathf::Tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    float z = vp.z;
    // At depth z the view's half height is tanHalf * z. With a field of view of 60, aspect 16:9
    // and z 10, viewport (1, 0.5) gives local (10.26, 0, 10).
    Vector3 local{(vp.x * 2 - 1) * tanHalf * aspect() * z, (vp.y * 2 - 1) * tanHalf * z, z};
    return transform().position() + transform().rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    Rect r = pixelRect();
    return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Ray Camera::ViewportPointToRay(const Vector3& vp) const {
    Vector3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    // A second point one unit deeper gives the direction, which stays defined even when
    // nearClipPlane is 0. The ray starts on the near plane, not at the camera.
    Vector3 farPoint = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane + 1});
    return {nearPoint, (farPoint - nearPoint).normalized()};
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

void Camera::FrustumPlanes(Plane out[6]) const { render::ExtractPlanes(projectionMatrix() * worldToCameraMatrix(), out); }

REGISTER_COMPONENT(Camera, Fields(fieldOfView, nearClipPlane, farClipPlane, rect, depth, clearFlags, backgroundColor,
                                  cullingMask));

}  // namespace bw
