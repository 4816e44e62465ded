#pragma once
// Test_Drive_Help: the test drive's on-screen help (on the help text's object). Key "i" steps
// the current tank's input type through the player routines 0..5 and sends the tank's
// settings again, so every receiver switches at once; the text names the routine in use.
#include "platform/scene.h"

#include <string>

namespace Ferrowin::AVK {

class Test_Drive_Help : public bw::Behaviour {
public:
    /// The help line for an input type.
    static std::string Help_Text(int inputType);
    /// Moves the current tank to the next player input type (5 wraps to 0).
    void Next_Input_Type();

    void Start() override;
    void Update() override;

private:
    void Show();
    int shownID = -1, shownType = -1;
};

}  // namespace Ferrowin::AVK
