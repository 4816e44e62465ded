#include "engine/core/template.h"
#include "engine/fuzz_corpus.h"
#include "platform/loop.h"
#include "platform/system.h"
#include "probe.h"

namespace bw::test {

// Compiles the bytes as a scene and as a template and builds whatever compiles; answers what
// each gave ("scene: N objects" or the error).
std::string SceneLoaderAnswer(std::string_view text) {
    LogCapture quiet;
    Calls().clear();  // the probes' call log would otherwise grow with every run
    std::string answer;
    Engine engine;
    for (bool scene : {true, false}) {
        std::string err;
        auto t = CompileTemplate(text, "fuzz.json", scene, &err);
        answer += std::string(answer.empty() ? "" : "; ") + (scene ? "scene" : "template");
        if (!t) {
            answer += " error: " + err;
            continue;
        }
        answer += ": " + std::to_string(t->nodes.size()) + " objects";
        auto roots = BuildTemplate(*t, nullptr, nullptr, nullptr, 0, !scene);
        engine.Frame(0.02f);
        if (!roots.empty() && !scene) {
            ObjectRef r(roots[0]);
            if (r) Instantiate(*r);  // a live copy of what was built
        }
        engine.Frame(0.02f);
    }
    Calls().clear();
    return answer;
}

}  // namespace bw::test

BULWARK_FUZZ_TARGET(SceneLoaderFuzzCorpus, bw::test::SceneLoaderAnswer, "fuzz_corpus")
