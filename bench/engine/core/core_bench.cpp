// Frame loop, template copies and message broadcast costs.
#include "engine/core/template.h"
#include "platform/loop.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bw::bench {
namespace {

class Ticker : public Behaviour {
public:
    int ticks = 0;
    void Update() override { ticks++; }
};
class Counter : public Behaviour {
public:
    int count = 0;
    ObjectRef link;
    void Bump() { count++; }
};
class Plain : public Behaviour {
public:
    float a = 1, b = 2;
    std::string label = "x";
    ObjectRef link;
};
// The JSON in TemplateText finds types and fields by these registered names, and the broadcasts
// reach Bump through the Operations list, so a rename here has to be made there too.
REGISTER_COMPONENT(Ticker, Fields(ticks));
REGISTER_COMPONENT(Counter, Fields(count, link), Operations(Bump));
REGISTER_COMPONENT(Plain, Fields(a, b, label, link));

// 10,000 objects with two components each that run an empty-ish per-frame step.
void BM_FrameLoopPerComponentCall(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 10000; ++i) {
        GameObject* g = GameObject::Create("O");
        g->AddComponent<Ticker>();
        g->AddComponent<Ticker>();
    }
    // One frame runs ahead of the loop so that whatever the new components cost in their first
    // frame stays out of the timing.
    engine.Frame(1.0f / 60);
    for (auto _ : state) engine.Frame(1.0f / 60);
    // 20,000 is 10,000 objects times two components. The rate divides that count by the elapsed
    // seconds and the inversion turns it into seconds per call: a 1 ms frame gives 50 ns.
    state.counters["ns_per_call"] =
        benchmark::Counter(20000.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameLoopPerComponentCall)->Unit(benchmark::kMicrosecond);

/// A 60-object tree with 150 components and 40 internal references.
std::string TemplateText() {
    std::string s = R"({"name": "Tank", "components": [{"type": "Counter"}, {"type": "Plain"}, {"type": "Plain"}], "children": [)";
    int refs = 0;
    for (int i = 0; i < 59; ++i) {
        if (i) s += ",";
        s += R"({"name": "Part)" + std::to_string(i) + R"(", "position": [0, 1, 2], "components": [)";
        // 59 children: 2 or 3 components each, 147 in all with the root's 3.
        int n = i < 29 ? 3 : 2;
        for (int c = 0; c < n; ++c) {
            if (c) s += ",";
            if (refs < 40 && c == 0) {
                // The first component of Part0 to Part39 links to the part seven further on, Part7
                // to Part46, so each link names an object that comes later in the text.
                s += R"({"type": "Counter", "link": "Tank/Part)" + std::to_string((i + 7) % 59) + "\"}";
                refs++;
            } else {
                s += R"({"type": "Plain", "a": 3.5, "label": "part"})";
            }
        }
        s += "]}";
    }
    s += "]}";
    return s;
}

void BM_TemplateCopy(benchmark::State& state) {
    Engine engine;
    std::string err;
    auto t = CompileTemplate(TemplateText(), "bench.json", false, &err);
    if (!t) {
        state.SkipWithError(err.c_str());
        return;
    }
    int comps = 0;
    for (auto& n : t->nodes) comps += int(n.components.size());
    TemplateRef ref(t);
    // Compilation stays outside the loop, so an iteration times one Instantiate; destroying the
    // copy is paused out and keeps the number of live objects from growing.
    for (auto _ : state) {
        GameObject* g = ref.Instantiate(Vector3{0, 0, 0}, Quaternion::identity());
        state.PauseTiming();
        DestroyImmediate(g);
        state.ResumeTiming();
    }
    state.counters["objects"] = double(t->nodes.size());
    state.counters["components"] = comps;
}
BENCHMARK(BM_TemplateCopy)->Unit(benchmark::kMicrosecond);

// Broadcast over a 200-object tree where 20 components answer.
void BM_Broadcast(benchmark::State& state) {
    Engine engine;
    GameObject* root = GameObject::Create("Root");
    std::vector<GameObject*> all{root};
    for (int i = 1; i < 200; ++i) {
        // Parent (i - 1) / 3 is already in the list and gives up to three children per object: 1
        // to 3 hang under the root, 4 to 6 under object 1.
        GameObject* parent = all[size_t(i - 1) / 3];
        GameObject* g = GameObject::Create("N", &parent->transform());
        g->AddComponent<Plain>();
        // True for 9, 19 and so on up to 199, hence 20 receivers.
        if (i % 10 == 9) g->AddComponent<Counter>();
        all.push_back(g);
    }
    MessageId id = InternMessage("Bump");
    for (auto _ : state) root->BroadcastMessage(id);
    state.counters["answering"] = double(GameObject::FindObjectsOfType<Counter>().size());
}
BENCHMARK(BM_Broadcast)->Unit(benchmark::kMicrosecond);

// The same tree as in BM_Broadcast, but each iteration passes the name where that one passes an id
// interned beforehand; the difference is the price of the name.
void BM_BroadcastByName(benchmark::State& state) {
    Engine engine;
    GameObject* root = GameObject::Create("Root");
    std::vector<GameObject*> all{root};
    for (int i = 1; i < 200; ++i) {
        GameObject* g = GameObject::Create("N", &all[size_t(i - 1) / 3]->transform());
        g->AddComponent<Plain>();
        if (i % 10 == 9) g->AddComponent<Counter>();
        all.push_back(g);
    }
    for (auto _ : state) root->BroadcastMessage("Bump");
}
BENCHMARK(BM_BroadcastByName)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw::bench
