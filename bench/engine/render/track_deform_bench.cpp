// Two generated scrolling-track tanks driving side by side over low ridges, seen from a chase
// view and drawn at 1280x720 through SDL's offscreen driver: their lower runs bend over the road
// wheels every frame. One iteration = one 60 Hz frame. Reports how many meshes the GPU holds
// (it must not grow), how many were sent whole after the first frames (none), the bytes and
// vertices sent per frame, and the CPU time of the bending and of the frame's submission.
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/track_deform.h"
#include "platform/loop.h"
#include "platform/mesh.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bw::bench {
namespace {

using namespace Ferrowin::AVK;

class Deform_Bench_AI : public Behaviour, public AI_Drive_Orders {
public:
    void Start() override { Deliver(transform().parent()->gameObject(), Msg::Get_AI, ComponentRef(this)); }
};
REGISTER_COMPONENT(Deform_Bench_AI);

GameObject* Solid(const char* name, const Vector3& at, const Vector3& size, const Color& color) {
    GameObject* o = GameObject::Create(name);
    o->transform().SetPosition(at);
    o->AddComponent<BoxCollider>()->size = size;
    auto* f = o->AddComponent<MeshFilter>();
    f->size = size;
    auto* r = o->AddComponent<MeshRenderer>();
    Material m;
    m.color = color;
    r->materials = {m};
    r->isStatic = true;
    return o;
}

void BM_DeformingTracks(benchmark::State& state) {
    Engine engine;
    if (InstallRenderer(engine, RenderMode::Offscreen, {1280, 720, false, false, false, "bench"}) != RenderMode::Offscreen) {
        state.SkipWithError("no GLES 3 context from the offscreen driver");
        return;
    }
    InstallPhysics(engine);
    Time::SetFixedDeltaTime(0.02f);
    GameObject::Create("Sun")->AddComponent<Light>();
    Solid("Ground", {0, -0.5f, 100}, {60, 1, 300}, {0.4f, 0.42f, 0.35f, 1});
    // Ridges 6 cm high every 3 m: the road wheels climb and drop as they cross.
    for (int i = 0; i < 60; ++i) Solid("Ridge", {0, 0.03f, 8 + 3.0f * float(i)}, {40, 0.06f, 0.3f}, {0.3f, 0.3f, 0.3f, 1});
    TemplateRef tank = TemplateRef::Load("templates/tanks/medium_tank_scroll_track.json");
    if (!tank) {
        state.SkipWithError("no scrolling-track tank template");
        return;
    }
    std::vector<Track_Deform_CS*> deforms;
    std::vector<GameObject*> bodies;
    for (float x : {-3.0f, 3.0f}) {
        GameObject* t = tank.Instantiate({x, 0.95f, 0}, Quaternion::identity());
        GameObject* body = &t->transform().GetChild(0)->gameObject();
        GameObject::Create("AI", &body->transform())->AddComponent<Deform_Bench_AI>()->Speed_Order = 0.35f;
        bodies.push_back(body);
        for (auto* d : t->GetComponentsInChildren<Track_Deform_CS>()) deforms.push_back(d);
    }
    // The chase view rides with the first tank, looking across at both.
    GameObject* eye = GameObject::Create("Eye", &bodies[0]->transform());
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>();
    eye->transform().SetLocalPosition({3, 3, -12});
    eye->transform().SetLocalEulerAngles({10, 0, 0});
    engine.Run(30, 1.0f / 60.0f);  // shaders, textures, batches and the tracks' meshes are made
    const int gpuFirst = Rendering::Stats().gpuMeshes;
    int gpuMost = gpuFirst, wholeUploads = 0, updateFrames = 0;
    int64_t bytes = 0;
    double deformMs = 0, submitCpuMs = 0;
    int frames = 0;
    for (auto _ : state) {
        // The bending, timed on its own: the frame calls the same Update right after.
        auto start = std::chrono::steady_clock::now();
        for (Track_Deform_CS* d : deforms) d->Update();
        deformMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        engine.Frame(1.0f / 60.0f);
        const RenderStats& s = Rendering::Stats();
        gpuMost = std::max(gpuMost, s.gpuMeshes);
        wholeUploads += s.meshUploads;
        updateFrames += s.meshUpdates > 0 ? 1 : 0;
        bytes += s.meshBytes;
        submitCpuMs += s.submitCpuMs;
        ++frames;
    }
    const double n = frames > 0 ? double(frames) : 1;
    state.counters["gpu_meshes_first"] = gpuFirst;
    state.counters["gpu_meshes_last"] = Rendering::Stats().gpuMeshes;
    state.counters["gpu_meshes_most"] = gpuMost;
    state.counters["whole_uploads"] = wholeUploads;
    state.counters["frames_updating"] = updateFrames;
    state.counters["bytes_per_frame"] = double(bytes) / n;
    state.counters["vertices_per_frame"] = double(bytes) / n / (12 * sizeof(float));
    // What the frame could send at most: every vertex the wheels move, and every vertex of the runs.
    size_t bent = 0, all = 0;
    for (Track_Deform_CS* d : deforms) {
        for (const IntArray& list : d->Movable_Vertices_List) bent += list.intArray.size();
        if (d->Mesh()) all += d->Mesh()->positions.size();
    }
    state.counters["bent_vertices"] = double(bent);
    state.counters["run_vertices"] = double(all);
    state.counters["deform_ms"] = deformMs / n;
    state.counters["submit_cpu_ms"] = submitCpuMs / n;
    state.counters["tank_z"] = bodies[0]->transform().position().z;
}
BENCHMARK(BM_DeformingTracks)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bw::bench
