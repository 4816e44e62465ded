// Fuzz target and corpus replay for UI layout files (templates of canvases and elements):
// any bytes give a laid-out, drawn UI at two screen sizes or an error naming the file and the
// place in it, never a crash.
#include "engine/core/template.h"
#include "engine/fuzz_corpus.h"
#include "platform/input.h"
#include "platform/loop.h"
#include "platform/system.h"
#include "platform/ui.h"

#include <cstdio>

namespace bw::test {

std::string UiLayoutAnswer(std::string_view bytes) {
    LogCapture quiet;
    std::string error;
    // A layout is a template, or a scene of several canvases.
    bool scene = false;
    auto t = CompileTemplate(bytes, "ui/fuzz.json", false, &error);
    if (!t) {
        std::string sceneError;
        t = CompileTemplate(bytes, "ui/fuzz.json", true, &sceneError);
        if (!t) return "error: " + error + "; as a scene: " + sceneError;
        scene = true;
    }
    Engine engine;
    InstallInput(engine);
    InstallUi(engine);
    UiScreen::SetSize(1280, 720);
    std::vector<GameObject*> roots = BuildTemplate(*t, nullptr, nullptr, nullptr, 0, false);
    engine.Run(2, 1.0f / 60.0f);
    UiScreen::SetSize(2400, 1080);
    engine.Run(1, 1.0f / 60.0f);
    std::string answer = std::string(scene ? "ui scene: " : "ui: ") + std::to_string(t->nodes.size()) + " objects";
    if (!roots.empty())
        if (auto* rt = roots[0]->GetComponent<RectTransform>()) {
            const Rect r = rt->screenRect();
            char text[96];
            std::snprintf(text, sizeof text, ", root %.1f x %.1f at 2400x1080", r.width, r.height);
            answer += text;
        }
    UiScreen::SetSize(1280, 720);
    return answer;
}

}  // namespace bw::test

BULWARK_FUZZ_TARGET(UiLayoutFuzzCorpus, bw::test::UiLayoutAnswer, "fuzz_corpus/layout")
