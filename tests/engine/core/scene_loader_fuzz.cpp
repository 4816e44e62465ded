#include "scene_loader_fuzz.h"

#include "engine/core/template.h"
#include "probe.h"
#include "platform/loop.h"

#include <string_view>

namespace bw::test {

void FuzzSceneLoader(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Calls().clear();  // the probes' call log would otherwise grow with every run
    Engine engine;
    for (bool scene : {true, false}) {
        std::string err;
        auto t = CompileTemplate(text, "fuzz.json", scene, &err);
        if (!t) continue;
        auto roots = BuildTemplate(*t, nullptr, nullptr, nullptr, 0, !scene);
        engine.Frame(0.02f);
        if (!roots.empty() && !scene) {
            ObjectRef r(roots[0]);
            if (r) Instantiate(*r);  // a live copy of what was built
        }
        engine.Frame(0.02f);
    }
    Calls().clear();
}

}  // namespace bw::test

#ifdef BULWARK_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bw::test::FuzzSceneLoader(data, size);
    return 0;
}
#endif
