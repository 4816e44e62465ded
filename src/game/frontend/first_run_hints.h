#pragma once
// Hints for a first battle: short lines shown one after the other (each for secondsEach of
// game time) on the object's Text, then the object hides and the stored key `key` becomes 1, so
// a later battle starts without them. With the key already 1 the object hides at once.
#include "platform/scene.h"

#include <string>
#include <vector>

namespace bw {

class Text;

class FirstRunHints : public Behaviour {
public:
    Ref<Text> text;                       ///< empty: the Text on this object or its first child with one
    std::vector<std::string> hints{"Drag anywhere to look around", "Hold FIRE to shoot",
                                   "Tap Reload before the magazine runs dry"};
    float secondsEach = 4;
    std::string key = "FirstRunHints";    ///< stored 1 once every hint was shown

    /// The hint showing now (-1 when none is).
    int current() const { return current_; }

    void Start() override;
    void Update() override;

private:
    Text* Widget();
    void Show(int index);
    int current_ = -1;
    float shownFor_ = 0;
};

}  // namespace bw
