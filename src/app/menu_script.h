#pragma once
// The front end played headless through injected input only, as a player would, from the
// start menu: the acceptance path is a fresh profile, the menu, City, level 1, the first wave
// cleared by the autopilot, Home (closing the interstitial when one is served) and back on the
// menu, which must show the wave's pay and City open to level 2.
#include <string>

namespace bw::app {

struct ScriptOptions {
    std::string name = "acceptance";  ///< the only script so far (the command line checks the name)
    unsigned long long seed = 1;
    std::string reportPath;           ///< empty: the result goes to stdout only
    float maxSeconds = 300;           ///< of game time for the whole path
};

/// Plays the script on the settings store that is open (the caller opens a fresh one), prints
/// each step and the verdict, and writes the JSON result when asked. 0 when every check held,
/// 1 when one failed or a step could not be taken, 2 when the report could not be written.
int RunScript(const ScriptOptions& options);

}  // namespace bw::app
