#pragma once
// The GLES 3 back end: GPU resources, static batches, the scene passes, the UI pass and the
// frame's read-back. Only the render system uses it, with the context current.
#include "platform/mesh.h"
#include "platform/render.h"

#include <GLES3/gl3.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bw {
struct UiDrawList;
struct ImageData;
}

namespace bw::render {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

/// A vertex as the mesh program reads it.
struct Vertex {
    float pos[3], normal[3], uv[2], color[4];
};

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> uniforms;
    GLint U(const char* name);
};

struct LightSetup {
    Vector3 direction{0, -1, 0};   // the way the light travels
    Color color{0, 0, 0, 1};       // times intensity
    bool shadows = false;
    Matrix4x4 shadowMatrix = Matrix4x4::identity();
    Plane shadowPlanes[6];
    int pointCount = 0;
    Vector4 pointPosRange[4];
    Vector3 pointColor[4];
};

class GlRenderer {
public:
    GlRenderer() = default;
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Builds programs and default resources; false with a reason (then nothing is drawn).
    bool Init(std::string* error);
    /// Draws every enabled camera, then the UI, into the frame buffer and presents it to the
    /// default frame buffer (the caller swaps).
    void RenderFrame(const UiDrawList* ui, RenderStats& stats);
    /// The last frame's pixels, top row first (for PNG writing).
    bool ReadPixels(int& width, int& height, std::vector<uint8_t>& rgba);

private:
    struct StaticBatch {
        MaterialPtr material;
        GpuMesh gpu;
        Bounds bounds;
        int64_t triangles = 0;
        bool castShadows = false, receiveShadows = true;
        int layer = 0;
    };
    struct StaticEntry {
        Ref<Renderer> renderer;
        Matrix4x4 matrix;
        uint32_t changes = 0;
    };
    /// One draw of a prepared frame. Offsets index the frame's shared streams.
    struct DrawItem {
        enum class Kind { Static, Instanced, Particles, Trail } kind = Kind::Static;
        const StaticBatch* batch = nullptr;
        MeshPtr mesh;
        Material look;                    // texture, flags and uv (colour per instance or below)
        Color color{1, 1, 1, 1};          // uniform colour (static batches, particles, trails)
        bool receiveShadows = true;
        size_t first = 0, count = 0;      // instances, particles or trail indices
        float distance = 0;               // transparent sort key
    };
    struct CameraList {
        Camera* camera = nullptr;
        LightSetup lights;
        Matrix4x4 viewProj;
        std::vector<DrawItem> opaque, transparent;
    };
    struct MeshCacheEntry {
        std::weak_ptr<const MeshData> source;
        GpuMesh gpu;
        uint32_t version = 0;       // of the source, as last sent
        size_t sourceIndices = 0;   // the source's index count, as last sent
        bool perCorner = false;     // flat shaded: one GPU vertex per triangle corner
    };
    struct ImageCacheEntry {
        std::weak_ptr<const ImageData> source;
        GLuint texture = 0;
        uint32_t version = 0;
    };

    // Resources
    GLuint Texture(const std::string& name);
    GLuint ImageTexture(const std::shared_ptr<const ImageData>& image);
    const GpuMesh* Mesh(const MeshPtr& mesh);
    /// Sends a changed mesh's moved vertices into the buffers it has (false: send it whole).
    bool Refresh(MeshCacheEntry& entry, const MeshData& mesh);
    GpuMesh Upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices);
    void Release(GpuMesh& m);
    void EnsureTarget(int width, int height);
    void EvictExpired();

    // Static geometry
    void RebuildStaticIfNeeded();
    bool StaticUpToDate();
    void BuildStatic();

    // Preparing the frame (no GL)
    LightSetup SetUpLights(Camera& cam);
    void FitShadow(Camera& cam, LightSetup& lights);
    void PrepareShadow(const LightSetup& lights);
    CameraList PrepareCamera(Camera& cam, const LightSetup& lights);
    size_t AddInstance(const Matrix4x4& m, const Color& tint);
    void AddParticles(DrawItem& item, ParticleSystemRenderer& r);
    bool AddTrail(DrawItem& item, Camera& cam, TrailRenderer& r);
    void UploadStreams();

    // Executing it
    void ExecuteShadow();
    void ExecuteCamera(const CameraList& list);
    void DrawSky(Camera& cam, const LightSetup& lights);
    void BindMeshProgram(Camera& cam, const LightSetup& lights, const Matrix4x4& viewProj);
    void ApplyMaterial(const Material& m, bool receiveShadows, const Color& color);
    void SetBlend(const Material& m);
    void Execute(const DrawItem& item, const CameraList& list);
    void DrawInstanced(const MeshPtr& mesh, size_t first, size_t count);
    void DrawUi(const UiDrawList& ui);
    void Count(GLsizei indices, GLsizei instances = 1);
    void SetIdentityModel();

    Program mesh_, shadow_, sky_, particles_, ui_;
    GLuint emptyVao_ = 0, quadVao_ = 0, quadVbo_ = 0, particleVbo_ = 0, instanceVbo_ = 0;
    GLuint streamVao_ = 0, streamVbo_ = 0, streamIbo_ = 0;
    GLuint uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
    GLuint fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
    int targetW_ = 0, targetH_ = 0;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 2048;
    bool frameDrawn_ = false;

    std::map<std::string, GLuint> textures_;
    std::unordered_map<const MeshData*, MeshCacheEntry> meshes_;
    std::unordered_map<const ImageData*, ImageCacheEntry> images_;
    int framesSinceEvict_ = 0;

    std::vector<StaticBatch> staticBatches_;
    std::vector<StaticEntry> staticEntries_;
    std::unordered_set<const Renderer*> batched_;
    uint32_t staticGeneration_ = 0;
    size_t staticCount_ = 0;
    bool shadowsOn_ = false;

    // The prepared frame: one stream each for instances (20 floats), particles (8 floats) and
    // trail geometry, uploaded once before anything is drawn.
    std::vector<float> instances_, particleData_;
    std::vector<Vertex> streamVertices_;
    std::vector<uint32_t> streamIndices_;
    std::vector<DrawItem> shadowItems_;
    Matrix4x4 shadowViewProj_;

    RenderStats* stats_ = nullptr;
};

}  // namespace bw::render
