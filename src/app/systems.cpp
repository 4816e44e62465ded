#include "app/systems.h"

#include "engine/input/sdl_input.h"
#include "engine/render/window.h"
#include "engine/ui/ui_draw.h"
#include "engine/ui/ui_system.h"
#include "platform/ads.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace bw::app {

void InstallGameSystems(Engine& engine, AudioOutput audio) {
    SetSdlEventHandler(FeedSdlEvent);
    SetUiDrawListProvider([] { return &CurrentUiDrawList(); });
    // World-space canvases (health bars) are seen through the main camera.
    SetUiWorldProjection([](const Vector3& world, Vector3& screen) {
        Camera* camera = Camera::main();
        if (!camera) return false;
        screen = camera->WorldToScreenPoint(world);
        return true;
    });
    InstallInput(engine);
    InstallUi(engine);
    InstallPhysics(engine);
    // The crowd steps before animation so that animation reads this frame's agent moves.
    InstallNavigation(engine);
    InstallAnimation(engine);
    InstallAudio(engine, audio == AudioOutput::Device ? AudioBackend::Device : AudioBackend::Null);
    InstallAds(engine);
}

void InstallHeadless(Engine& engine) {
    InstallRenderer(engine, RenderMode::Headless);
    InstallGameSystems(engine, AudioOutput::Silent);
    // Nothing draws the UI's draw list without a window.
    engine.GetSystem<UiSystem>()->drawListWanted = false;
}

}  // namespace bw::app
