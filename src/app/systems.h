#pragma once
// The engine systems every run of the game installs, in frame order.
namespace bw {
class Engine;
}

namespace bw::app {

enum class AudioOutput { Device, Silent };

/// Input, UI, physics, navigation, animation, audio and ads, plus the glue between the
/// window, the input and the UI. The renderer is installed by the caller first.
void InstallGameSystems(Engine& engine, AudioOutput audio);
/// A run without a window: the renderer's visibility pass only, silent audio, and the rest.
void InstallHeadless(Engine& engine);

}  // namespace bw::app
