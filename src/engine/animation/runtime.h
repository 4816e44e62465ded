#pragma once
// The playing state of one Animator: parameter values, each layer's state and blend, the
// curve values of the last evaluation, and the IK goals of the current pass.
#include "engine/animation/internal.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace bw {

struct Animator::Runtime {
    struct Value {
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Layer {
        int state = 0;
        double time = 0;        // normalised
        bool fresh = true;      // entered since the last evaluation: events at its start time fire
        int next = -1;          // blending toward this state
        double nextTime = 0;
        bool nextFresh = false;
        float blend = 0, blendDuration = 0;
        float weight() const { return next < 0 ? 0.0f : (blendDuration > 0 ? Mathf::Clamp01(blend / blendDuration) : 1.0f); }
    };
    struct Goal {
        Vector3 position{0, 0, 0};
        Quaternion rotation{0, 0, 0, 1};
        float positionWeight = 0, rotationWeight = 0;
    };

    std::vector<Value> params;
    std::vector<Layer> layers;
    std::map<std::string, float, std::less<>> curves;
    std::set<std::string, std::less<>> warned;
    Goal goals[4];
    Vector3 lookAt{0, 0, 0};
    float lookWeight = 0, bodyWeight = 0, headWeight = 1, eyesWeight = 0, clampWeight = 0.5f;
    bool posed = false;  // some state of the controller poses the rig
    Ref<HumanoidRig> rig;
    bool rigSearched = false;
};

}  // namespace bw
