// The gallery drawn for real: through a private Xvfb (x11 driver) and through SDL's offscreen
// driver, written by the --screenshot mode, and checked for a plausible lit scene.
#include "app/window_app.h"
#include "gl_context.h"
#include "platform/render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

namespace bw::test {
namespace {

namespace fs = std::filesystem;

fs::path TempPng(const char* name) { return fs::temp_directory_path() / (std::string("bulwark-") + name + "-" + std::to_string(::getpid()) + ".png"); }

/// Runs the app's screenshot mode on the gallery; false when no context could be made.
bool Shoot(bool offscreen, const fs::path& png, int frames = 40) {
    app::Options o;
    o.scene = "Gallery";
    o.frames = frames;
    app::WindowOptions w;
    w.screenshotPath = png.string();
    w.offscreen = offscreen;
    return app::RunWindowed(o, w) == 0 && fs::exists(png);
}

float Luma(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

void ExpectLitGallery(const Image& img) {
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);
    // Not one flat colour: many distinct pixels.
    std::set<uint32_t> distinct;
    for (size_t i = 0; i < img.rgba.size(); i += 4 * 97)
        distinct.insert(uint32_t(img.rgba[i]) << 16 | uint32_t(img.rgba[i + 1]) << 8 | img.rgba[i + 2]);
    EXPECT_GT(distinct.size(), 500u) << "the frame is (nearly) uniform";
    // The sky's gradient along the top: blue above, paler toward the horizon.
    Color top = img.Mean(0.3f, 0.0f, 0.7f, 0.03f);
    Color lower = img.Mean(0.0f, 0.25f, 0.05f, 0.28f);
    EXPECT_GT(top.b, top.r + 0.2f) << "top " << top.r << "," << top.g << "," << top.b;
    EXPECT_GT(top.b, 0.7f);
    EXPECT_GT(lower.r, top.r) << "the sky lightens toward the horizon";
    // The lit red sphere in the middle: red, with a lit side brighter than its shaded side.
    Color centre = img.Mean(0.48f, 0.47f, 0.52f, 0.53f);
    EXPECT_GT(centre.r, centre.g + 0.2f) << "centre " << centre.r << "," << centre.g << "," << centre.b;
    float lo = 1, hi = 0;
    for (float x = 0.45f; x <= 0.55f; x += 0.01f)
        for (float y = 0.40f; y <= 0.60f; y += 0.01f) {
            Color c = img.At(int(x * 1280), int(y * 720));
            if (c.r < c.g + 0.15f) continue;  // only the sphere's pixels
            lo = std::min(lo, Luma(c));
            hi = std::max(hi, Luma(c));
        }
    EXPECT_GT(hi - lo, 0.08f) << "the sphere shows no shading";
}

TEST(Screenshot, GalleryUnderXvfb) {
    std::unique_ptr<XvfbServer> server;
    std::string display;
    if (const char* d = std::getenv("DISPLAY"); d && *d) display = d;
    if (display.empty()) {
        server = std::make_unique<XvfbServer>();
        display = server->display();
    }
    fs::path png = TempPng("xvfb");
    bool shot = false;
    if (!display.empty()) {
        ScopedEnv env("DISPLAY", display), driver("SDL_VIDEODRIVER", "x11");
        shot = Shoot(false, png);
    }
    if (!shot) {
        // No X server here: the offscreen driver must do (and may not be missing as well).
        shot = Shoot(true, png);
        if (!shot) GTEST_SKIP() << "neither Xvfb nor the offscreen driver gives a GLES 3 context";
    }
    Image img;
    ASSERT_TRUE(LoadPng(png.string(), img));
    ExpectLitGallery(img);
    const RenderStats& s = Rendering::Stats();
    EXPECT_LE(s.drawCalls, 40) << "300 objects with 4 materials must batch";
    EXPECT_GE(s.staticBatches, 4);
    EXPECT_GT(s.triangles, 10000);
    fs::remove(png);
}

TEST(Screenshot, OffscreenDriverDrawsTheGallery) {
    fs::path png = TempPng("offscreen");
    if (!Shoot(true, png)) GTEST_SKIP() << "the offscreen driver gives no GLES 3 context here";
    Image img;
    ASSERT_TRUE(LoadPng(png.string(), img));
    ExpectLitGallery(img);
    if (!std::getenv("BULWARK_KEEP_PNG")) fs::remove(png);
}

TEST(Screenshot, FailsCleanlyWithoutAContext) {
    // The test environment's dummy driver has no GL: the screenshot mode reports it.
    ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    fs::path png = TempPng("none");
    EXPECT_FALSE(Shoot(false, png, 2));
    EXPECT_FALSE(fs::exists(png));
}

}  // namespace
}  // namespace bw::test
