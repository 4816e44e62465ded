#pragma once
// The click of the screen's buttons: while enabled, every button click anywhere plays `clip`
// once on the AudioSource of this object (flat, not placed in the world).
#include "platform/scene.h"

#include <string>

namespace bw {

class UiClickSound : public Behaviour {
public:
    std::string clip = "ui_click";
    float volume = 0.7f;

    /// Clicks played so far.
    int clicks() const { return clicks_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    void Play();
    int clicks_ = 0;
};

}  // namespace bw
