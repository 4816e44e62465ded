// The pause panel and the settings screen drawn for real over the City battle (a GLES context
// through SDL's offscreen driver): pausing dims the battle behind the panel and the settings
// screen covers the middle of it. With BULWARK_PAUSE_SHOTS=<folder> the frames are kept there
// as battle.png, pause.png and settings.png.
#include "app/systems.h"
#include "engine/render/gl_context.h"
#include "game/progression/wave_panels.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace bw::app {
namespace {

namespace fs = std::filesystem;

/// Mean brightness (0..1) of the middle third of a saved frame, the frame kept when asked.
float Shot(const std::string& name) {
    fs::path png = fs::temp_directory_path() / ("bulwark-pause-" + name + "-" + std::to_string(::getpid()) + ".png");
    std::string error;
    EXPECT_TRUE(Rendering::SaveScreenshot(png.string(), &error)) << error;
    test::Image shot;
    const bool loaded = test::LoadPng(png.string(), shot);
    if (const char* dir = std::getenv("BULWARK_PAUSE_SHOTS"); dir && *dir) {
        fs::create_directories(dir);
        fs::copy_file(png, fs::path(dir) / (name + ".png"), fs::copy_options::overwrite_existing);
    }
    fs::remove(png);
    if (!loaded) return -1;
    const Color c = shot.Mean(1 / 3.0f, 1 / 3.0f, 2 / 3.0f, 2 / 3.0f);
    return (c.r + c.g + c.b) / 3;
}

TEST(PauseView, PanelAndSettingsDrawOverTheBattle) {
    Settings::OpenInMemory();
    InputInjector::Clear();
    {
        Engine engine;
        if (InstallRenderer(engine, RenderMode::Offscreen) != RenderMode::Offscreen)
            GTEST_SKIP() << "no GLES 3 context through the offscreen driver here";
        InstallGameSystems(engine, AudioOutput::Silent);
        ASSERT_TRUE(SceneManager::LoadScene("City"));
        engine.Run(30, 1.0f / 60);
        float battle = Shot("battle");
        InputInjector::KeyPress("escape");
        engine.Run(4, 1.0f / 60);
        ASSERT_TRUE(PauseCanvas::m_pauseCanvas && PauseCanvas::m_pauseCanvas->isPaused());
        float paused = Shot("pause");
        ASSERT_TRUE(InputInjector::ClickUi("PauseCanvas/Panel/Settings"));
        engine.Run(4, 1.0f / 60);
        float settings = Shot("settings");
        EXPECT_GT(battle, 0.2f) << "the battle is drawn";
        EXPECT_LT(paused, battle * 0.8f) << "the panel dims the battle";
        EXPECT_LT(settings, paused) << "the settings screen covers the middle";
        EXPECT_GT(settings, 0.02f) << "with something drawn on it";
        InputInjector::Clear();
    }
    Time::SetTimeScale(1);
    Settings::Close();
}

}  // namespace
}  // namespace bw::app
