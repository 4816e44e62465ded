#pragma once
// Rendering: the screen, materials, renderers (meshes, particles, trails), cameras, lights, the
// sky and fog, visibility notifications and culling groups, frame statistics and screenshots.
//
// Contract
// - The render module owns the window, the GL context and every GPU resource. Game code owns
//   nothing here but its components; materials are shared objects (MaterialPtr) that any
//   number of renderers may point at.
// - Screen space is pixels with the origin at the bottom-left; viewport space is 0..1 over a
//   camera's rect, origin bottom-left. Screen points carry depth in z: metres along the
//   camera's forward axis (negative behind the camera). A camera's rect is a fraction of the
//   screen (x, y, width, height), origin bottom-left.
// - Cameras look down their object's +Z. fieldOfView is vertical, in degrees.
// - Visibility (OnBecameVisible/OnBecameInvisible, Renderer::isVisible, CullingGroup) is
//   computed every frame after LateUpdate against every enabled camera, also when headless:
//   it is frustum maths and needs no GL. A renderer counts as seen when its world bounds touch
//   the frustum of an enabled camera whose cullingMask holds the renderer's layer.
//   Headless, a moving (non-static) renderer is tested only once something reads it: a
//   component on its object that answers OnBecameVisible/OnBecameInvisible, or a call to
//   isVisible (the first call tests it against the last pass's cameras with its bounds as they
//   are then; it is tested every frame from then on). A listener added to an object whose
//   renderer was not watched starts from the renderer's state at its first pass, without a
//   call. Frame statistics count the renderers tested. With a window every renderer is tested.
// - Particle systems and trails simulate in their own LateUpdate with the scaled frame time;
//   their state (isPlaying, particleCount, trail points) works without a window.
// - Headless (no window, no GL) the render system still runs visibility and draws nothing.
//   Without the render system installed, visibility does not run: renderers stay invisible
//   and culling groups keep the state they computed when their spheres or camera were set.
// - A material's authored description lives in Renderer::materials (data). On first use (the
//   first draw or material call, so code may fill `materials` right after AddComponent) the renderer resolves it to shared objects: a named material is one shared
//   object per name for as long as anything holds it; an unnamed one is shared by every
//   renderer that describes it identically. Editing `materials` after that has no effect; use
//   the calls below. Renderer::material() makes (once) and returns the renderer's own copy;
//   changing a shared material changes every renderer that uses it. Copies of objects carry
//   the authored description, not a copy made by material().
// - Static renderers (isStatic) are merged per material (on a 128 m grid) when first drawn;
//   moving, hiding or re-materialling one of them rebuilds the batches. Other repeats of a
//   mesh with the same texture and flags draw as one instanced call (colour per instance).
//   One directional light (the first enabled one with shadows) casts a shadow map fitted to
//   the main camera; up to 4 point lights nearest each camera light it.
#include "platform/scene.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Engine;
class Camera;
class ParticleSystem;
struct MeshData;
class MeshFilter;
using MeshPtr = std::shared_ptr<const MeshData>;

// ---------------------------------------------------------------------------------------
// Installing the renderer, the screen, statistics, screenshots
// ---------------------------------------------------------------------------------------

enum class RenderMode : int {
    Window,     ///< an SDL window with a GLES 3 context (x11, wayland, ...)
    Offscreen,  ///< SDL's offscreen driver: a GLES context through EGL without a display
    Headless,   ///< no GL at all: visibility only
};

struct RendererOptions {
    int width = 1280, height = 720;   ///< logical window size
    bool vsync = true;
    bool fullScreen = false;
    bool resizable = true;
    std::string title = "Bulwark";
    /// Smallest window size the user can resize to (points; a smaller asked size is kept): the
    /// battle's controls stay readable, and square so that portrait windows are allowed too.
    int minWidth = 360, minHeight = 360;
};

/// Adds the render system. Falls back to Headless (with a warning) when no context can be made;
/// returns the mode in use. Never fails hard.
RenderMode InstallRenderer(Engine& engine, RenderMode mode, const RendererOptions& options = {});
/// The mode of the installed render system (Headless when none is installed).
RenderMode CurrentRenderMode();

/// Counted by the renderer for the last frame drawn.
struct RenderStats {
    int drawCalls = 0;          ///< every GL draw call (shadows, sky and UI included)
    int64_t triangles = 0;      ///< triangles submitted by those calls
    int staticBatches = 0;      ///< merged static batches drawn
    int instancedDraws = 0;     ///< instanced calls (repeated meshes, particles)
    int visibleRenderers = 0;   ///< renderers seen by at least one camera
    int cameras = 0;            ///< cameras rendered
    double prepareMs = 0;       ///< building the frame: culling, batching, instance streams (no GL)
    double submitMs = 0;        ///< wall time of the whole frame's build and GL calls
    double submitCpuMs = 0;     ///< the render thread's CPU time for the same (waits on the GPU excluded)
    int gpuMeshes = 0;          ///< meshes held on the GPU after the frame (static batches apart)
    int meshUploads = 0;        ///< meshes sent whole (new, or a new vertex count)
    int meshUpdates = 0;        ///< meshes changed in place (only their moved vertices sent)
    int64_t meshBytes = 0;      ///< vertex and index bytes sent for meshes
};
namespace Rendering {
/// Statistics of the last frame.
const RenderStats& Stats();
/// Writes the last frame drawn as a PNG (false with a reason when not drawing or on I/O error).
bool SaveScreenshot(const std::string& path, std::string* error = nullptr);
/// Marks static batches for rebuilding (after moving static geometry by code).
void InvalidateStaticBatches();
}  // namespace Rendering

/// The drawable screen in pixels. Headless it is 1280x720 unless a test sets it.
namespace Screen {
int width();                     ///< pixels
int height();                    ///< pixels
void SetSize(int width, int height);  ///< tests and the window's resize
bool fullScreen();               ///< window in full-screen mode
void SetFullScreen(bool on);     ///< toggles the window (F11 does the same)
float dpiScale();                ///< drawable pixels per window point (2 on a high-DPI screen)
}  // namespace Screen

// ---------------------------------------------------------------------------------------
// Materials
// ---------------------------------------------------------------------------------------

/// What a surface looks like. In data: {"name": "Asphalt", "color": [0.3, 0.3, 0.3, 1],
/// "texture": "asphalt", "textureScale": [20, 20]}.
/// Textures are generated: "none", "noise", "asphalt", "sand", "camouflage", "brick",
/// "checker", "soft" (a round soft spot for particles). Unknown names draw as "none" with an
/// error logged once.
struct Material {
    BW_RECORD(Material)
    std::string name;                 ///< named materials are shared by name
    Color color{1, 1, 1, 1};          ///< multiplies the texture; alpha used when transparent
    std::string texture = "none";
    Vector2 textureOffset{0, 0};      ///< uv = uv * textureScale + textureOffset
    Vector2 textureScale{1, 1};
    bool lit = true;                  ///< false: colour x texture, no lighting (fog still applies)
    bool transparent = false;         ///< alpha blended, drawn after opaque, back to front
    bool additive = false;            ///< with transparent: adds light (flashes, sparks)

    /// Sets the colour.
    void SetColor(const Color& c) { color = c; }
    /// Offset of a texture property; "_MainTex" (or "") is the only texture.
    void SetTextureOffset(std::string_view property, const Vector2& offset);
    /// Scale of a texture property; "_MainTex" (or "") is the only texture.
    void SetTextureScale(std::string_view property, const Vector2& scale);
    /// Offset of the main texture.
    void SetTextureOffset(const Vector2& offset) { textureOffset = offset; }
    /// Offset of a texture property ("_MainTex"); zero for others.
    Vector2 GetTextureOffset(std::string_view property = "_MainTex") const;
};
using MaterialPtr = std::shared_ptr<Material>;

namespace Materials {
/// The shared material for a description (same name, or same contents when unnamed).
MaterialPtr Shared(const Material& description);
/// A named shared material, or nullptr when none is in use (they live while held).
MaterialPtr Find(std::string_view name);
/// A new unshared copy.
MaterialPtr Copy(const Material& m);
}  // namespace Materials

// ---------------------------------------------------------------------------------------
// Renderers
// ---------------------------------------------------------------------------------------

/// Base of everything drawn. Switching the component off hides it (and it becomes invisible).
class Renderer : public Behaviour {
public:
    std::vector<Material> materials;  ///< authored materials (read on first use; see the contract)
    bool castShadows = true;
    bool receiveShadows = true;

    /// True while an enabled camera sees it (updated each frame after LateUpdate; see the
    /// contract for a renderer first asked headless).
    bool isVisible() const;
    /// World-space bounds.
    virtual Bounds bounds() const = 0;
    /// False while there is nothing to draw (no mesh, no particles, no trail): never visible.
    virtual bool hasGeometry() const { return true; }
    /// World bounds when there is something to draw (hasGeometry and bounds in one look).
    virtual bool GeometryBounds(Bounds& out) const {
        if (!hasGeometry()) return false;
        out = bounds();
        return true;
    }

    /// The renderer's own copy of its first material (made on first call).
    MaterialPtr material();
    /// The first shared material (nullptr when it has none).
    MaterialPtr sharedMaterial() const;
    /// Replaces the first material with a shared one.
    void SetSharedMaterial(MaterialPtr m);
    /// Every material in use (resolved from `materials` on first use).
    const std::vector<MaterialPtr>& sharedMaterials() const;
    /// Replaces every material.
    void SetSharedMaterials(std::vector<MaterialPtr> list);
    /// Sets the colour of the renderer's own material copy.
    void SetColor(const Color& c);
    /// Sets the main texture offset of the renderer's own material copy.
    void SetTextureOffset(const Vector2& offset);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// Engine use: visibility bookkeeping, change tracking, the registry slot.
    void SetVisibleState(bool v) { visible_ = v; }
    bool visibleState() const { return visible_; }  ///< the state as last set, without a test
    uint32_t changeCount() const { return changes_; }
    void MarkChanged();
    int registrySlot = -1;
    int visibilityCell = -1;   ///< cell of the visibility pass's static grid, or -1
    int visibilityOther = -1;  ///< slot among the renderers it tests one by one, or -1
    /// Headless: whether something reads its visibility (see the contract), and whether its
    /// next test only settles its state.
    enum class Watch : uint8_t { No, Yes, Settle };
    Watch visibilityWatch = Watch::No;
    uint32_t visibilityJoined = 0;   ///< visibility passes run when it registered

protected:
    /// The material used when `materials` is empty.
    virtual Material DefaultMaterial() const { return Material{}; }

private:
    void ResolveMaterials() const;
    mutable std::vector<MaterialPtr> shared_;
    mutable bool resolved_ = false;
    bool ownsFirst_ = false;
    bool visible_ = false;
    uint32_t changes_ = 0;
};

/// Draws the MeshFilter's mesh of its object. In data: {"type": "MeshRenderer", "materials":
/// [{"color": [1, 0, 0, 1]}], "isStatic": true}. Each material draws the whole mesh.
class MeshRenderer : public Renderer {
public:
    bool isStatic = false;            ///< merged with static geometry of the same material at load; never moves

    Bounds bounds() const override;
    bool hasGeometry() const override { return mesh() != nullptr; }
    bool GeometryBounds(Bounds& out) const override;
    /// The mesh drawn (from the MeshFilter; nullptr when there is none).
    MeshPtr mesh() const;

private:
    MeshFilter* Filter() const;
    mutable Ref<Component> filter_;
    // World bounds of the last mesh (and its version) and world matrix they were computed for.
    mutable const MeshData* boundsMesh_ = nullptr;
    mutable uint32_t boundsVersion_ = 0, boundsMeshVersion_ = 0;
    mutable Bounds worldBounds_{};
};

/// A trail behind a moving object: points older than `time` fade out.
class TrailRenderer : public Renderer {
public:
    float time = 5;                   ///< seconds a point lives
    float startWidth = 1;             ///< metres at the head
    float endWidth = 0;               ///< metres at the tail
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;   ///< metres between recorded points
    bool emitting = true;
    bool autodestruct = false;        ///< destroy the object once the trail is empty and still

    Bounds bounds() const override;
    bool hasGeometry() const override { return !points_.empty(); }
    /// Recorded points, oldest first (the head follows the object).
    int positionCount() const { return int(points_.size()); }
    Vector3 GetPosition(int i) const { return points_[size_t(i)].position; }
    /// Forgets every point.
    void Clear() { points_.clear(); }

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;

    struct Point { Vector3 position; float time; };
    const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Point> points_;
    float age_ = 0;
    bool hadPoints_ = false;
    bool hasLastHead_ = false;
    Vector3 lastHead_;
};

// ---------------------------------------------------------------------------------------
// Particles
// ---------------------------------------------------------------------------------------

enum class ParticleShape : int { Cone = 0, Sphere = 1 };
enum class ParticleSpace : int { Local = 0, World = 1 };

/// A burst: `count` particles at `time` seconds into each cycle.
struct ParticleBurst {
    BW_RECORD(ParticleBurst)
    float time = 0;
    int count = 10;
};

/// CPU particles drawn as camera-facing quads (one instanced call per system). Adds a
/// ParticleSystemRenderer to its object when it has none. Values in data are the authored
/// settings; shape 0 cone (along +Z, angle and radius), 1 sphere (radius); space 0 local, 1 world.
class ParticleSystem : public Behaviour {
public:
    float duration = 5;               ///< seconds of one cycle
    bool loop = true;
    bool playOnAwake = true;
    float startDelay = 0;
    float startLifetime = 5;          ///< seconds
    float startSpeed = 5;             ///< metres per second
    float startSpeedVariation = 0;    ///< fraction: speed drawn in [speed (1 - v), speed]
    float startSize = 1;              ///< metres
    float startSizeVariation = 0;     ///< fraction: size drawn in [size (1 - v), size]
    float endSize = 1;                ///< size multiplier at the end of life
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};       ///< colour over life: start -> end
    float gravityModifier = 0;        ///< times 9.81 m/s^2 downward
    float rateOverTime = 10;          ///< particles per second while emitting
    std::vector<ParticleBurst> bursts;
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25;            ///< cone half angle, degrees
    float shapeRadius = 1;            ///< metres
    int maxParticles = 1000;
    ParticleSpace simulationSpace = ParticleSpace::Local;
    int randomSeed = 0;               ///< 0: a seed from the creation order (deterministic per run)

    /// Starts (or resumes after Pause); with children, every system below too.
    void Play(bool withChildren = true);
    /// Freezes simulation and emission.
    void Pause(bool withChildren = true);
    /// Stops emitting; live particles run out (or vanish with clear).
    void Stop(bool withChildren = true, bool clear = false);
    /// Removes every particle.
    void Clear(bool withChildren = true);
    /// Emits n particles at once.
    void Emit(int n);
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }
    bool isEmitting() const;
    /// True while playing or while particles remain.
    bool IsAlive() const { return isPlaying() || !particles_.empty(); }
    int particleCount() const { return int(particles_.size()); }
    /// Seconds into the current cycle.
    float time() const { return time_; }

    void Awake() override;
    void OnEnable() override;
    void LateUpdate() override;

    struct Particle {
        Vector3 position, velocity;
        float age, lifetime, size;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    /// Colour and size of a particle now (over-life curves applied).
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

private:
    enum class State { Stopped, Playing, Paused };
    void Simulate(float dt);
    void SpawnOne();
    State state_ = State::Stopped;
    bool emitting_ = false;
    float time_ = 0, delayLeft_ = 0, emitDebt_ = 0;
    size_t nextBurst_ = 0;
    std::vector<Particle> particles_;
    uint64_t rng_ = 0;
};

/// Draws the ParticleSystem of its object (default material: unlit, transparent, "soft").
class ParticleSystemRenderer : public Renderer {
public:
    Bounds bounds() const override;
    bool hasGeometry() const override;
    /// The system drawn (on the same object).
    ParticleSystem* system() const;

protected:
    Material DefaultMaterial() const override;
};

// ---------------------------------------------------------------------------------------
// Cameras
// ---------------------------------------------------------------------------------------

enum class CameraClearFlags : int {
    Skybox = 0,      ///< the gradient sky
    SolidColor = 1,  ///< backgroundColor
    Depth = 2,       ///< depth only (draw over lower-depth cameras)
    Nothing = 3,
};

/// A viewport rectangle as a reflected record: {"x": 0, "y": 0, "width": 1, "height": 1}.
struct CameraRect : Rect {
    BW_RECORD(CameraRect)
    CameraRect() : Rect{0, 0, 1, 1} {}
    CameraRect(const Rect& r) : Rect(r) {}
};

class Camera : public Behaviour {
public:
    float fieldOfView = 60;           ///< vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    CameraRect rect;                  ///< viewport, fractions of the screen
    float depth = 0;                  ///< drawn in increasing depth order
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    int cullingMask = -1;             ///< layers drawn (bit per layer)

    /// First enabled camera whose object is tagged "MainCamera" (nullptr when none).
    static Camera* main();
    /// Every enabled camera, in depth order.
    static std::vector<Camera*> allCameras();

    int pixelWidth() const;           ///< viewport width in pixels
    int pixelHeight() const;
    Rect pixelRect() const;           ///< viewport in screen pixels
    float aspect() const;             ///< width / height of the viewport
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 worldToCameraMatrix() const;

    /// Ray from the near plane through a screen point (pixels; z ignored).
    Ray ScreenPointToRay(const Vector3& screen) const;
    /// Ray from the near plane through a viewport point (0..1; z ignored).
    Ray ViewportPointToRay(const Vector3& viewport) const;
    /// Pixels (x, y) and depth in metres along the forward axis (z).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    /// Viewport (x, y) and depth in metres (z).
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    /// World point at screen (x, y) pixels, z metres in front of the camera.
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    /// World point at viewport (x, y), z metres in front of the camera.
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    /// The six frustum planes (normals inward): left, right, bottom, top, near, far.
    void FrustumPlanes(Plane out[6]) const;

    void Awake() override;
    void OnDestroy() override;
};

// ---------------------------------------------------------------------------------------
// Lights, sky and fog
// ---------------------------------------------------------------------------------------

enum class LightType : int { Directional = 0, Point = 1 };

/// Directional: shines along its object's +Z; the first enabled one with shadows casts the
/// shadow map. Point: up to 4 nearest the camera light the scene (range in metres).
class Light : public Behaviour {
public:
    LightType lightType = LightType::Directional;  ///< 0 directional, 1 point (data: "lightType")
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    float range = 10;                 ///< point lights: metres
    bool shadows = true;              ///< directional lights: casts the shadow map

    void Awake() override;
    void OnDestroy() override;
};

/// The sky gradient, ambient light and fog of the scene.
struct Environment {
    BW_RECORD(Environment)
    Color skyTopColor{0.25f, 0.45f, 0.85f, 1};
    Color skyHorizonColor{0.72f, 0.82f, 0.95f, 1};
    Color groundColor{0.36f, 0.33f, 0.3f, 1};     ///< sky below the horizon and ambient from below
    Color ambientColor{0.42f, 0.46f, 0.52f, 1};   ///< ambient from above
    bool fog = true;
    Color fogColor{0.7f, 0.78f, 0.88f, 1};
    float fogStart = 60;              ///< metres (linear fog)
    float fogEnd = 400;
    float shadowDistance = 60;        ///< metres from the camera covered by the shadow map
};

namespace RenderSettings {
/// The environment in use (code may change it at any time).
Environment& Current();
/// Back to the defaults.
void Reset();
}  // namespace RenderSettings

/// Sets RenderSettings::Current() from data when enabled:
/// {"type": "SceneEnvironment", "settings": {"fog": true, "fogEnd": 200}}.
class SceneEnvironment : public Behaviour {
public:
    Environment settings;
    void OnEnable() override;
};

// ---------------------------------------------------------------------------------------
// Culling groups
// ---------------------------------------------------------------------------------------

struct BoundingSphere {
    Vector3 position;
    float radius = 1;
};

struct CullingGroupEvent {
    int index = 0;
    bool isVisible = false;
    bool wasVisible = false;
    bool hasBecomeVisible() const { return isVisible && !wasVisible; }
    bool hasBecomeInvisible() const { return !isVisible && wasVisible; }
};

/// Visibility of a set of spheres against one camera, checked each frame after LateUpdate.
/// A missing or switched-off camera sees nothing. A sphere's first state is computed at once
/// when it is added (no call back), so IsVisible answers right after SetBoundingSpheres; from
/// then on every change calls onStateChanged once, at the next check. Replacing the spheres
/// keeps the states of the indices that remain. Owned by whoever creates it; destroying it
/// unregisters it.
class CullingGroup {
public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    bool enabled = true;              ///< a disabled group is not checked and calls nothing
    std::function<void(const CullingGroupEvent&)> onStateChanged;

    /// The camera the spheres are checked against (held weakly).
    void SetTargetCamera(Camera* camera);
    Camera* targetCamera() const { return camera_.get(); }
    /// Copies the spheres (all of them count); new indices get their state at once.
    void SetBoundingSpheres(std::vector<BoundingSphere> spheres);
    /// Only the first n spheres count (n clamped to the list).
    void SetBoundingSphereCount(int n);
    int boundingSphereCount() const { return count_; }
    /// Visibility of sphere i as of the last check (false out of range).
    bool IsVisible(int index) const;
    /// Checks now and calls back for changes (the frame does this by itself).
    void Update();

private:
    bool Sees(int index, const Plane* planes) const;
    void EvaluateNew();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Ref<Camera> camera_;
    std::vector<BoundingSphere> spheres_;
    std::vector<uint8_t> visible_;
    int count_ = 0;
    size_t evaluated_ = 0;
};

}  // namespace bw
