// The gallery (300 objects, 4 materials) drawn at 1280x720 through SDL's offscreen driver:
// draw calls, triangles and the CPU time to build and submit a frame; and the headless
// visibility pass on the same scene.
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scenes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace bw::bench {
namespace {

// Each benchmark builds its own engine and scene before the loop, so loading and setup stay out of
// the timings. The two gallery runs install a renderer, load the scene through one helper, run a
// few untimed frames and then time whole frames; the culling run drives its group directly. A
// failed load marks the state as skipped, and the caller must then return before its timing loop.
bool LoadGallery(benchmark::State& state) {
    std::string error;
    if (!SceneManager::LoadScene("Gallery", &error)) {
        state.SkipWithError(error.c_str());
        return false;
    }
    return true;
}

void BM_GalleryFrame(benchmark::State& state) {
    Engine engine;
    // The call returns the mode it really got, so any other mode skips the run rather than timing
    // a different path.
    if (InstallRenderer(engine, RenderMode::Offscreen, {1280, 720, false, false, false, "bench"}) != RenderMode::Offscreen) {
        state.SkipWithError("no GLES 3 context from the offscreen driver");
        return;
    }
    if (!LoadGallery(state)) return;
    engine.Run(10, 1.0f / 60.0f);  // shaders, textures, meshes and batches are made
    double prepare = 0, submit = 0, submitCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        engine.Frame(1.0f / 60.0f);
        const RenderStats& s = Rendering::Stats();
        prepare += s.prepareMs;
        submit += s.submitMs;
        submitCpu += s.submitCpuMs;
        ++frames;
    }
    // These counts come from the last frame alone, while the times below are means over the timed
    // frames.
    const RenderStats& s = Rendering::Stats();
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["triangles"] = double(s.triangles);
    state.counters["static_batches"] = s.staticBatches;
    state.counters["instanced_draws"] = s.instancedDraws;
    // With no timed frames the sums are zero, and dividing by 1 gives 0 instead of NaN.
    double n = frames > 0 ? double(frames) : 1;
    state.counters["prepare_ms"] = prepare / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["submit_cpu_ms"] = submitCpu / n;
}
BENCHMARK(BM_GalleryFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_GalleryHeadlessVisibility(benchmark::State& state) {
    Engine engine;
    InstallRenderer(engine, RenderMode::Headless);
    if (!LoadGallery(state)) return;
    engine.Run(2, 1.0f / 60.0f);
    for (auto _ : state) engine.Frame(1.0f / 60.0f);
    state.counters["visible"] = Rendering::Stats().visibleRenderers;
}
BENCHMARK(BM_GalleryHeadlessVisibility)->Unit(benchmark::kMicrosecond);

void BM_CullingGroup1000Spheres(benchmark::State& state) {
    Engine engine;
    GameObject* c = GameObject::Create("Eye");
    auto* cam = c->AddComponent<Camera>();
    CullingGroup group;
    group.SetTargetCamera(cam);
    std::vector<BoundingSphere> spheres;
    // The fixed seed gives the same spheres on every run, so results stay comparable.
    Random rng(3);
    for (int i = 0; i < 1000; ++i) spheres.push_back({rng.insideUnitSphere() * 200, 2});
    group.SetBoundingSpheres(spheres);
    int changes = 0;
    group.onStateChanged = [&](const CullingGroupEvent&) { ++changes; };
    float yaw = 0;
    for (auto _ : state) {
        // One more degree per iteration turns the view, so spheres keep entering and leaving it;
        // 360 iterations make a full circle.
        c->transform().SetEulerAngles({0, yaw += 1, 0});
        group.Update();
    }
    benchmark::DoNotOptimize(changes);
}
BENCHMARK(BM_CullingGroup1000Spheres)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw::bench
