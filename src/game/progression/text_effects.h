#pragma once
// Small text effects: the pay pop-up's end, a text that hides itself after 3 s, and a
// floating pop-up that rises and fades.
#include "platform/loop.h"
#include "platform/scene.h"

namespace bw {

class EffectText : public Behaviour {
public:
    /// Deactivates its own object (the effect's animation calls it at its end).
    void SetActive();
};

class TextSetActive : public Behaviour {
public:
    void OnEnable() override;
    /// Deactivates the object.
    void DisableObject();
};

class AddEvent : public Behaviour {
public:
    float speed = 0;  ///< units per second of scaled time

    void Start() override;
    Routine Float();
};

}  // namespace bw
