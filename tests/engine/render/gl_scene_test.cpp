// The GL back end on small scenes (SDL's offscreen driver): batching and instancing counts,
// static geometry that moves, camera viewports, the UI pass with images and clipping.
#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "gl_context.h"
#include "platform/loop.h"
#include "platform/mesh.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace bw::test {
namespace {

namespace fs = std::filesystem;
// A fixed step keeps the game time of each frame independent of how fast the machine draws.
constexpr float kDt = 1.0f / 60.0f;

// Each test gets its own engine and a 320 x 180 picture seen from an untouched camera looking
// along +Z, so pixel (160, 90) shows what lies straight ahead. The black background and disabled
// fog let single colour channels be checked directly.
class GlScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here also skips the test body, so the camera pointer may stay null; TearDown
        // touches only global state and does not need it.
        if (!test::InstallOffscreenRenderer(engine, 320, 180))
            GTEST_SKIP() << "the offscreen driver gives no GLES 3 context here";
        GameObject* c = GameObject::Create("Eye");
        c->SetTag("MainCamera");
        cam = c->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = Color::black();
        RenderSettings::Reset();
        RenderSettings::Current().fog = false;
    }
    void TearDown() override {
        // The UI test's provider refers to a list local to that test, so it must be gone before
        // another frame is drawn.
        SetUiDrawListProvider(nullptr);
        RenderSettings::Reset();
    }
    // Unlit, so the colour read back is the material's own and needs no light. Every call builds a
    // fresh material, so boxes can share a draw only because their materials are equal, not
    // because they were handed the same object.
    MeshRenderer* Box(const Vector3& at, const Color& c, bool isStatic, const char* name = "") {
        GameObject* o = GameObject::Create("Box");
        o->transform().SetPosition(at);
        o->AddComponent<MeshFilter>();
        auto* r = o->AddComponent<MeshRenderer>();
        r->isStatic = isStatic;
        Material m;
        m.name = name;
        m.color = c;
        m.lit = false;
        r->materials = {m};
        return r;
    }
    // Renders one frame and reads it back through a PNG file, so each call also advances the game
    // by one step. The process id in the name keeps test processes running at the same time from
    // overwriting each other's picture.
    Image Frame() {
        engine.Frame(kDt);
        fs::path png = fs::temp_directory_path() / ("bulwark-glscene-" + std::to_string(::getpid()) + ".png");
        std::string error;
        Image img;
        EXPECT_TRUE(Rendering::SaveScreenshot(png.string(), &error)) << error;
        EXPECT_TRUE(LoadPng(png.string(), img));
        fs::remove(png);
        return img;
    }
    Engine engine;
    Camera* cam = nullptr;
};

TEST_F(GlScene, RepeatedMeshesInstanceAndStaticGeometryMergesPerMaterial) {
    // A grid of ten columns and five rows: i = 37 lands at x = 2, y = 1.
    for (int i = 0; i < 50; ++i) Box({float(i % 10) - 5, float(i / 10) - 2, 30}, Color::red(), false);
    // Alternating materials give 25 boxes each. They stand behind the dynamic ones but still count
    // as visible below, since the count does not consider what hides what.
    for (int i = 0; i < 50; ++i) Box({float(i % 10) - 5, float(i / 10) - 2, 40}, i % 2 ? Color::green() : Color::blue(), true,
                                     i % 2 ? "Green" : "Blue");
    engine.Frame(kDt);
    const RenderStats& s = Rendering::Stats();
    EXPECT_EQ(s.instancedDraws, 1) << "50 dynamic boxes, one material: one instanced call";
    EXPECT_EQ(s.staticBatches, 2) << "50 static boxes, two materials";
    EXPECT_EQ(s.drawCalls, 3) << "no sky (solid colour), no shadows (no light)";
    // Twelve triangles per box, 1200 in all: instancing and merging save draw calls, not
    // triangles.
    EXPECT_EQ(s.triangles, 100 * 12);
    EXPECT_EQ(s.visibleRenderers, 100);
}

TEST_F(GlScene, StaticGeometryFollowsMovesHidingAndMaterialChanges) {
    MeshRenderer* box = Box({0, 0, 5}, Color::white(), true);
    Image img = Frame();
    EXPECT_GT(img.At(160, 90).r, 0.9f) << "the static box fills the centre";
    // 50 m up at 5 m distance is far outside the view, so a batch still holding the old position
    // would show as white.
    box->transform().SetPosition({0, 50, 5});
    img = Frame();
    EXPECT_LT(img.At(160, 90).r, 0.1f) << "moved away: the batch was rebuilt";
    // The move back and the new colour fall in the same frame, so one rebuild has to take in both.
    box->transform().SetPosition({0, 0, 5});
    box->SetColor(Color::green());
    img = Frame();
    EXPECT_GT(img.At(160, 90).g, 0.9f);
    EXPECT_LT(img.At(160, 90).r, 0.1f) << "its own material copy is drawn";
    box->SetEnabled(false);
    img = Frame();
    EXPECT_LT(img.At(160, 90).g, 0.1f) << "a hidden static renderer leaves its batch";
}

TEST_F(GlScene, AnOwnMeshChangesInPlaceSendingOnlyItsMovedVertices) {
    MeshRenderer* belt = Box({0, 0, 5}, Color::red(), false);
    auto* filter = belt->GetComponent<MeshFilter>();
    filter->shape = "belt";
    filter->size = {2, 0.4f, 1};
    filter->segments = 4;
    // This pointer is kept across all the frames below: the filter goes on using this very mesh,
    // so changes made through it reach the renderer.
    std::shared_ptr<MeshData> mesh = filter->ownMesh();
    const std::vector<Vector3> rest = mesh->positions;
    // 3 + 3 + 2 + 4 floats make 48 bytes.
    const int64_t vertexBytes = 12 * sizeof(float);  // position, normal, uv, colour
    Image img = Frame();
    EXPECT_GT(img.At(160, 90).r, 0.9f) << "the belt's end fills the centre";
    EXPECT_EQ(Rendering::Stats().meshUploads, 1);
    // Lifted in place, frame after frame, past the renderer's 120-frame sweep of old meshes.
    std::vector<Vector3> p = rest;
    // Every height is computed from the rest pose, so no error builds up, and the lift ends at
    // 1.5. All vertices move each frame, so the whole vertex buffer is sent, but as an update of
    // the one GPU mesh and never as a new upload.
    for (int frame = 0; frame < 200; ++frame) {
        for (size_t i = 0; i < p.size(); ++i) p[i].y = rest[i].y + 1.5f * float(frame + 1) / 200;
        mesh->SetPositions(p);
        engine.Frame(kDt);
        const RenderStats& s = Rendering::Stats();
        ASSERT_EQ(s.gpuMeshes, 1) << "frame " << frame;
        ASSERT_EQ(s.meshUploads, 0) << "frame " << frame;
        ASSERT_EQ(s.meshUpdates, 1) << "frame " << frame;
        ASSERT_EQ(s.meshBytes, int64_t(p.size()) * vertexBytes) << "frame " << frame;
    }
    img = Frame();
    EXPECT_LT(img.At(160, 90).r, 0.1f) << "the GPU copy moved with the mesh";
    // Row 38 is 52 pixels above the centre. With a 60 degree view that is 52 / 155.9 = 0.33 m up
    // per metre of depth, or about 1.5 m at 4.5 m: the height the loop ended on.
    EXPECT_GT(img.At(160, 38).r, 0.9f);
    EXPECT_EQ(Rendering::Stats().meshBytes, 0) << "nothing moved: nothing sent";
    // One ring: its eight vertices alone.
    for (size_t i = 16; i < 24; ++i) p[i].y += 0.01f;
    // Vertices 16 to 23 make 8 x 48 = 384 bytes. Only positions that differ from the mesh's
    // current ones count as moved, although the whole array is passed.
    mesh->SetPositions(p);
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().meshBytes, 8 * vertexBytes);
    // Two steps between frames: the span of both is sent.
    p[0].y += 0.01f;
    // The first call moves vertex 0 and the second vertex 40. The changed range must grow until a
    // frame sends it, so 0 to 40 inclusive, 41 vertices, goes out although only two moved.
    mesh->SetPositions(p);
    p[40].y += 0.01f;
    mesh->SetPositions(p);
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().meshBytes, 41 * vertexBytes);
    EXPECT_EQ(Rendering::Stats().gpuMeshes, 1);
    // Without normals the GPU holds one flat-shaded vertex per corner: all of them follow.
    auto flat = std::make_shared<MeshData>();
    // Two triangles share an edge: four positions, but six corners through the indices.
    flat->positions = {{-1, -1, 0}, {0, 1, 0}, {1, -1, 0}, {2, 1, 0}};
    flat->indices = {0, 1, 2, 2, 1, 3};
    flat->RecalculateBounds();
    filter->SetMesh(flat);
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().meshUploads, 1);
    p = flat->positions;
    p[3].y = 1.5f;
    // The filter was handed a shared mesh, so the first request for its own one makes a copy,
    // which the GPU has not seen and which needs a full upload. The second request below returns
    // that same copy, so an update is enough.
    filter->ownMesh()->SetPositions(p);
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().meshUploads, 1) << "the own copy is a new mesh";
    p[3].y = 2;
    filter->ownMesh()->SetPositions(p);
    engine.Frame(kDt);
    EXPECT_EQ(Rendering::Stats().meshUploads, 0);
    EXPECT_EQ(Rendering::Stats().meshUpdates, 1);
    // The moved position is used by one corner only, yet all six are sent: 6 x 48 = 288 bytes.
    EXPECT_EQ(Rendering::Stats().meshBytes, 6 * vertexBytes) << "six corners";
}

TEST_F(GlScene, CamerasDrawInDepthOrderIntoTheirViewports) {
    Box({0, 0, 5}, Color::red(), false);
    GameObject* o = GameObject::Create("Inset");
    auto* inset = o->AddComponent<Camera>();
    inset->depth = 1;
    // Viewports count from the bottom and image rows from the top, so this quarter covers columns
    // 0 to 159 and rows 90 to 179. The centre pixel checked below is in the first column outside
    // it.
    inset->rect = Rect{0, 0, 0.5f, 0.5f};
    inset->clearFlags = CameraClearFlags::SolidColor;
    inset->backgroundColor = Color::blue();
    // With nothing in sight the inset shows only its blue background, so any red there would come
    // from the main view.
    o->transform().SetEulerAngles({0, 180, 0});  // looks away from the box
    Image img = Frame();
    EXPECT_GT(img.At(160, 90).r, 0.9f) << "the main view";
    EXPECT_GT(img.At(20, 170).b, 0.9f) << "the inset covers the bottom-left quarter";
    EXPECT_LT(img.At(300, 10).b, 0.1f) << "and nothing else";
    EXPECT_EQ(Rendering::Stats().cameras, 2);
}

TEST_F(GlScene, LitSurfacesAnswerTheSunAndPointLights) {
    MeshRenderer* box = Box({0, 0, 5}, Color::white(), false);
    // Box makes unlit materials, which would ignore every light set up here.
    box->sharedMaterials()[0]->lit = true;
    // Both ambient colours go to black so that whatever brightness is measured comes from the lamp
    // alone.
    RenderSettings::Current().ambientColor = Color::black();
    RenderSettings::Current().groundColor = Color::black();
    Image dark = Frame();
    EXPECT_LT(dark.At(160, 90).r, 0.05f) << "no light, no ambient: black";
    GameObject* lamp = GameObject::Create("Lamp");
    // Between the camera and the box, 2 m from the box's centre and well within the range of 5 set
    // below.
    lamp->transform().SetPosition({0, 0, 3});
    auto* light = lamp->AddComponent<Light>();
    light->lightType = LightType::Point;
    light->color = Color::red();
    light->range = 5;
    Image lit = Frame();
    EXPECT_GT(lit.At(160, 90).r, 0.3f) << "the point light in front lights the face";
    EXPECT_LT(lit.At(160, 90).g, 0.05f);
    // The same lamp becomes a sun: from here its rotation decides the result and its position no
    // longer matters.
    light->lightType = LightType::Directional;
    light->color = Color::white();
    light->shadows = false;
    lamp->transform().SetEulerAngles({0, 180, 0});  // shining back toward the camera
    Image back = Frame();
    EXPECT_LT(back.At(160, 90).r, 0.05f) << "the sun behind the box leaves the face dark";
    lamp->transform().SetEulerAngles({0, 0, 0});  // shining along +Z, as the camera looks
    Image front = Frame();
    EXPECT_GT(front.At(160, 90).r, 0.9f);
}

TEST_F(GlScene, UiTrianglesDrawOverTheSceneWithImagesAndClipping) {
    auto image = std::make_shared<ImageData>();
    image->width = image->height = 2;
    image->rgba = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    UiDrawList list;
    // Indices count from the start of the whole list, so each quad adds its first vertex number:
    // the second one gets 4, 5, 6 and 4, 6, 7.
    auto quad = [&](float x0, float y0, float x1, float y1, Color c) {
        uint32_t b = uint32_t(list.vertices.size());
        list.vertices.push_back({{x0, y0}, {0, 0}, c});
        list.vertices.push_back({{x0, y1}, {0, 1}, c});
        list.vertices.push_back({{x1, y1}, {1, 1}, c});
        list.vertices.push_back({{x1, y0}, {1, 0}, c});
        list.indices.insert(list.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    };
    quad(0, 0, 100, 50, Color::red());               // bottom-left, untextured
    quad(200, 100, 300, 180, Color::white());        // top-right, green image
    quad(0, 100, 320, 180, Color::blue());           // clipped to x < 50
    // Each batch names its image, first index, index count and clip. The clip is x, y, width,
    // height, so the last one keeps x 0 to 50 and y 100 to 180; an empty clip leaves the quad
    // whole. Later batches draw over earlier ones.
    list.batches = {{nullptr, 0, 6, {}}, {image, 6, 6, {}}, {nullptr, 12, 6, {0, 100, 50, 80}}};
    SetUiDrawListProvider([&] { return &list; });
    Image img = Frame();
    EXPECT_GT(img.At(20, 170).r, 0.9f) << "pixels: origin bottom-left, image rows from the top";
    EXPECT_GT(img.At(250, 30).g, 0.9f);
    EXPECT_GT(img.At(20, 30).b, 0.9f);
    EXPECT_LT(img.At(100, 30).b, 0.1f) << "outside the clip";
    // The same image object gets white pixels (2 x 2 x 4 = 16 bytes). Red was 0 before, so it can
    // only rise if the texture was sent again; the version number is what signals the change.
    image->rgba = std::vector<uint8_t>(16, 255);
    image->version++;
    img = Frame();
    EXPECT_GT(img.At(250, 30).r, 0.9f) << "a new version is uploaded again";
}

TEST_F(GlScene, WindowEventsPauseOnFocusLossAndReachTheInputHook) {
    std::vector<uint32_t> seen;
    SetSdlEventHandler([&](const SDL_Event& e) { seen.push_back(e.type); });
    std::vector<bool> pauses;
    engine.OnApplicationPause([&](bool paused) { pauses.push_back(paused); });
    // Queues a made-up window event, so the test does not depend on a real window gaining or
    // losing focus.
    auto push = [](uint8_t windowEvent) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = windowEvent;
        SDL_PushEvent(&e);
    };
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    PumpWindowEvents();
    EXPECT_TRUE(engine.applicationPaused());
    float before = Time::time();
    engine.Frame(kDt);
    // Exact comparison is right here: the clock must not be touched at all while paused, even
    // though a frame was run with a nonzero step.
    EXPECT_EQ(Time::time(), before) << "no game time passes while paused";
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    PumpWindowEvents();
    EXPECT_FALSE(engine.applicationPaused());
    // One call per change, in order, with no repeats.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

    SetPauseOnFocusLoss(false);
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    PumpWindowEvents();
    EXPECT_FALSE(engine.applicationPaused()) << "screenshot runs ignore focus";
    // This switch is global, so it goes back to true for later tests.
    SetPauseOnFocusLoss(true);

    EXPECT_FALSE(WindowQuitRequested());
    // Uses up the pumps made above. Without it the next frame would still count as pumped by the
    // app and leave the quit event in the queue.
    engine.Frame(kDt);  // a frame after the app's own pumps
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    engine.Frame(kDt);  // the frame pumps by itself when the app did not since the last one
    EXPECT_TRUE(WindowQuitRequested());
    // Three window events were pushed, but SDL may add its own, hence a lower bound; the quit
    // event is counted exactly.
    EXPECT_GE(std::count(seen.begin(), seen.end(), uint32_t(SDL_WINDOWEVENT)), 3);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), uint32_t(SDL_QUIT)), 1) << "every event also reaches the input hook";
    // The handler writes to a vector local to this test and TearDown does not remove it, so it has
    // to be cleared here.
    SetSdlEventHandler(nullptr);
}

}  // namespace
}  // namespace bw::test
