// Fuzz target and corpus replay for animation controllers and clip sets: any bytes give a
// controller (which then drives an Animator for a few frames) or an error naming the file
// and the place in it, never a crash.
#include "engine/fuzz_corpus.h"
#include "platform/animation.h"
#include "platform/loop.h"
#include "platform/system.h"

namespace bw::test {

std::string ControllerAnswer(std::string_view bytes) {
    LogCapture quiet;
    std::string answer, error;
    auto controller = AnimatorController::Parse(bytes, "animation/fuzz.json", &error);
    if (controller) {
        size_t states = 0;
        for (const AnimatorLayer& l : controller->layers) states += l.states.size();
        answer = "controller: " + std::to_string(controller->parameters.size()) + " parameters, " +
                 std::to_string(controller->layers.size()) + " layers, " + std::to_string(states) + " states";
        Engine engine;
        InstallAnimation(engine);
        auto* animator = GameObject::Create("Fuzzed")->AddComponent<Animator>();
        animator->SetController(controller);
        for (int frame = 0; frame < 4; ++frame) {
            for (const AnimatorParameter& p : controller->parameters) {
                animator->SetFloat(p.name, float(frame) * 0.7f);
                animator->SetInteger(p.name, frame);
                animator->SetBool(p.name, frame % 2 == 1);
                animator->SetTrigger(p.name);
            }
            engine.Frame(0.1f);
        }
    } else {
        answer = "controller error: " + error;
    }
    auto clips = AnimationClipSet::Parse(bytes, "animation/fuzz.json", &error);
    answer += clips ? "; clips: " + std::to_string(clips->clips.size()) : "; clips error: " + error;
    return answer;
}

}  // namespace bw::test

BULWARK_FUZZ_TARGET(ControllerFuzzCorpus, bw::test::ControllerAnswer, "fuzz_corpus/controller")
