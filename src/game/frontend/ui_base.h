#pragma once
// The shared behaviour of the battle screens: changing scene behind a loading bar, the music
// toggle, pause and the settings panel.
#include "platform/loop.h"
#include "platform/scene.h"

#include <string>

namespace bw {

class Slider;

class UIBase : public Behaviour {
public:
    TemplateRef m_Object_ImageLoading;  ///< the loading screen; holds a slider "Load_Slider"
    TemplateRef m_Object_Setting;       ///< the settings panel
    Ref<Slider> m_SliderNow;            ///< the loading bar of the current scene change
    bool m_loadingComplete = false;     ///< the bar has reached its end

    /// Changes to the scene named `str` behind the loading bar (time scale 1 throughout).
    void Event_ChangeScene(const std::string& str);
    /// Volume at most 0.1: on (stores "Music" = 1); otherwise off ("Music" = 0).
    void Event_ChangeMusic();
    /// Builds one copy of the settings panel.
    void Event_Spawn_Setting();
    /// Pauses at a time scale of at least 0.9, otherwise resumes.
    void Event_Pause();

    /// The scene change: the loading screen, a background load, the bar, the activation.
    Routine ChangeScene(std::string str);
    /// Animates the bar toward `number` over kBarRunSeconds; a new one replaces the one running.
    Routine ChangeValue(float number);

    /// Seconds the bar takes to run to a target: the full bar is seen before the scene shows.
    static constexpr float kBarRunSeconds = 0.1f;

private:
    void StartChangeValue(float number);
    RoutineHandle changeValue_;
};

}  // namespace bw
