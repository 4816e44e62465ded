// Lights, the environment (sky, ambient, fog) and the component that sets it from data.
#include "engine/render/registry.h"

#include <algorithm>

namespace bw {

void Light::Awake() { render::Reg().lights.push_back(this); }

void Light::OnDestroy() {
    auto& list = render::Reg().lights;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

REGISTER_COMPONENT(Light, Fields(lightType, color, intensity, range, shadows));

REGISTER_RECORD(Environment, Fields(skyTopColor, skyHorizonColor, groundColor, ambientColor, fog, fogColor, fogStart,
                                    fogEnd, shadowDistance));

namespace RenderSettings {
Environment& Current() {
    static Environment e;
    return e;
}
void Reset() { Current() = Environment{}; }
}  // namespace RenderSettings

void SceneEnvironment::OnEnable() { RenderSettings::Current() = settings; }

REGISTER_COMPONENT(SceneEnvironment, Fields(settings));

}  // namespace bw
