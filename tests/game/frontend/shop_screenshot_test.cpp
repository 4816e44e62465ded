// The shop drawn for real at phone and desktop shapes (16:9, 19.5:9, 4:3, 800x480): the gun
// cards, their buy and upgrade buttons and the chosen gun's cyan label are on screen, and
// nothing of the screen's panels is cut off at an edge.
#include "app/options.h"
#include "app/systems.h"
#include "app/window_app.h"
#include "engine/render/gl_context.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bw::test {
namespace {

namespace fs = std::filesystem;

// The limits leave room above the dark backdrop. In 8-bit terms a pixel passes up to about 40, 45
// and 56.
bool IsBackground(const Color& c) { return c.r < 0.16f && c.g < 0.18f && c.b < 0.22f; }
bool IsCyan(const Color& c) { return c.r < 0.3f && c.g > 0.8f && c.b > 0.8f; }
// Green is measured against the other channels, so shaded and blended button pixels count too:
// (0.2, 0.6, 0.3) passes, while pure cyan fails because its blue equals its green.
bool IsBuyGreen(const Color& c) { return c.g > c.r + 0.2f && c.g > c.b + 0.15f; }

TEST(ShopScreenshot, FitsEveryScreenShape) {
    // Declared outside the branch so that a server started here lives through all four sizes. An
    // empty DISPLAY counts as none.
    std::unique_ptr<XvfbServer> server;
    std::string display;
    if (const char* d = std::getenv("DISPLAY"); d && *d) display = d;
    if (display.empty()) {
        server = std::make_unique<XvfbServer>();
        display = server->display();
    }
    // The process id keeps parallel runs apart. The four sizes share this profile, which is
    // removed after the last.
    const fs::path profile = fs::temp_directory_path() / ("bulwark-shopshot-" + std::to_string(::getpid()) + ".db");
    struct Size {
        int w, h;
    };
    for (Size s : {Size{1920, 1080}, Size{2340, 1080}, Size{1440, 1080}, Size{800, 480}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        fs::path png = fs::temp_directory_path() /
                       ("bulwark-shop-" + std::to_string(s.w) + "-" + std::to_string(::getpid()) + ".png");
        app::Options o;
        o.scene = "Shop";
        o.frames = 10;
        o.profile = profile.string();
        app::WindowOptions w;
        w.screenshotPath = png.string();
        w.window.width = s.w;
        w.window.height = s.h;
        bool shot = false;
        if (!display.empty()) {
            ScopedEnv env("DISPLAY", display), driver("SDL_VIDEODRIVER", "x11");
            shot = app::RunWindowed(o, w, [](Engine& e) { app::InstallGameSystems(e, app::AudioOutput::Silent); }) == 0;
        }
        // With no display, or when the window run fails, the same scene is drawn offscreen. The
        // test is skipped only when that fails as well.
        if (!shot) {
            w.offscreen = true;
            shot = app::RunWindowed(o, w, [](Engine& e) { app::InstallGameSystems(e, app::AudioOutput::Silent); }) == 0;
            if (!shot) GTEST_SKIP() << "no GLES 3 context here";
        }
        Image img;
        ASSERT_TRUE(LoadPng(png.string(), img));
        fs::remove(png);
        ASSERT_EQ(img.width, s.w);
        ASSERT_EQ(img.height, s.h);
        int cyan = 0, green = 0, cut = 0;
        int greenColumns[4] = {0, 0, 0, 0};
        for (int y = 0; y < img.height; y += 2)
            for (int x = 0; x < img.width; x += 2) {
                Color c = img.At(x, y);
                cyan += IsCyan(c);
                if (IsBuyGreen(c)) {
                    green++;
                    // Integer division sorts the column into a quarter: at 1920 wide, x = 480
                    // gives 1 and x = 1918 gives 3.
                    greenColumns[x * 4 / img.width]++;
                }
                // The margin is two pixels because sampling goes in twos: at 800 wide the last
                // column looked at is 798, so a margin of one would miss the right edge.
                const bool edge = x < 2 || x >= img.width - 2 || y < 2 || y >= img.height - 2;
                cut += edge && !IsBackground(c);
            }
        EXPECT_GT(cyan, 20) << "the chosen gun's label shows";
        for (int q = 0; q < 4; q++) EXPECT_GT(greenColumns[q], 0) << "a card's button in quarter " << q;
        EXPECT_EQ(cut, 0) << "something of the shop touches the screen's edge";
    }
    fs::remove(profile);
}

}  // namespace
}  // namespace bw::test
