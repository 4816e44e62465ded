// Each map drawn for real from the player's post: the frame shows sky above and a detailed
// world below, and the static world batches into a handful of draw calls. With
// BULWARK_MAP_SHOTS=<folder> the frames are kept there as <map>.png (docs/maps holds them).
#include "map_world.h"

#include "platform/render.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <unistd.h>

namespace bw::maptest {

void PrintTo(const MapFile& f, std::ostream* os) { *os << f.path; }

namespace {

namespace fs = std::filesystem;

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;

    /// Mean colour of a band of rows (fractions of the height, 0 = top).
    Color Band(float top, float bottom) const {
        Color sum{0, 0, 0, 0};
        int n = 0;
        for (int y = int(top * float(height)); y < int(bottom * float(height)); ++y)
            for (int x = 0; x < width; x += 4, ++n) {
                const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                sum = sum + Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
            }
        return n ? sum / float(n) : sum;
    }
    /// Distinct colours (5 bits per channel) in a band of rows.
    size_t Variety(float top, float bottom) const {
        std::set<int> seen;
        for (int y = int(top * float(height)); y < int(bottom * float(height)); y += 3)
            for (int x = 0; x < width; x += 3) {
                const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                seen.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            }
        return seen.size();
    }
};

bool LoadPng(const fs::path& path, Frame& out) {
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
    if (!data) return false;
    out.rgba.assign(data, data + size_t(out.width) * size_t(out.height) * 4);
    stbi_image_free(data);
    return true;
}

class MapView : public ::testing::TestWithParam<MapFile> {};

TEST_P(MapView, DrawsTheBattlefieldFromThePost) {
    const MapFile& file = GetParam();
    RenderMode mode = RenderMode::Headless;
    LoadedMap map(file, [&](Engine& e) { mode = InstallRenderer(e, RenderMode::Offscreen); });
    if (mode != RenderMode::Offscreen) GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
    ASSERT_TRUE(map.root) << map.error;

    // The player's view: the eye over the post, looking along its forward, a little down.
    GameObject* eye = GameObject::Create("Eye");
    eye->SetTag("MainCamera");
    Transform* post = map.Marker("PlayerPost");
    eye->transform().SetPositionAndRotation(map.eye(), post->rotation() * Quaternion::Euler(12, 0, 0));
    Camera* camera = eye->AddComponent<Camera>();
    camera->fieldOfView = 60;
    camera->farClipPlane = 900;
    map.engine.Run(8, 1.0f / 60.0f);

    fs::path png = fs::temp_directory_path() / ("bulwark-map-" + std::string(file.shot) + "-" + std::to_string(::getpid()) + ".png");
    std::string error;
    ASSERT_TRUE(Rendering::SaveScreenshot(png.string(), &error)) << error;
    Frame f;
    ASSERT_TRUE(LoadPng(png, f));
    const RenderStats stats = Rendering::Stats();
    if (const char* dir = std::getenv("BULWARK_MAP_SHOTS"); dir && *dir) {
        fs::create_directories(dir);
        fs::copy_file(png, fs::path(dir) / (std::string(file.shot) + ".png"), fs::copy_options::overwrite_existing);
    }
    fs::remove(png);

    // Sky along the top, lit like the map's environment; a detailed world in the lower half.
    const Environment& env = RenderSettings::Current();
    Color sky = f.Band(0.0f, 0.05f);
    EXPECT_NEAR(sky.b, env.skyTopColor.b, 0.25f) << "sky " << sky.r << "," << sky.g << "," << sky.b;
    EXPECT_GT(f.Variety(0.5f, 1.0f), 100u) << "the world below the horizon looks flat";
    Color ground = f.Band(0.6f, 1.0f);
    EXPECT_GT(ground.r + ground.g + ground.b, 0.3f) << "the foreground is black";
    // About 1,000 static objects in some 20 materials: batched, not drawn one by one.
    EXPECT_GE(stats.staticBatches, 5);
    EXPECT_LE(stats.drawCalls, 150);
    EXPECT_GT(stats.triangles, 20000);
}

INSTANTIATE_TEST_SUITE_P(Maps, MapView, ::testing::Values(kCity, kDesert),
                         [](const ::testing::TestParamInfo<MapFile>& i) { return std::string(i.param.shot); });

}  // namespace
}  // namespace bw::maptest
