// Scene index, loading at once or in the background, the active scene.
#include "engine/core/template.h"
#include "engine/core/world.h"
#include "engine/system/data_file.h"
#include "platform/system.h"

#include <cstdlib>

namespace bw {

using json = nlohmann::json;

// Waits in World().loads from StartAsync until ProcessSceneLoads activates or drops it. The
// operation is shared with the caller, who watches it for progress and errors.
struct PendingLoad {
    std::shared_ptr<AsyncOperation> op;
    SceneInfo scene;
    std::shared_ptr<Template> compiled;
    int stage = 0;  // 0 read and compile, 1 waiting for activation
    bool atFrameEnd = false;  // a LoadScene made inside a frame: activates at this frame's end
};

struct SceneLoader {
    static void SetProgress(AsyncOperation& op, float p) { op.progress_ = p; }
    static void Finish(AsyncOperation& op) {
        op.progress_ = 1;
        op.done_ = true;
    }
    // Sets done_ as well, so code waiting for the end does not wait forever; it has to look at
    // failed_ to tell the two results apart. The progress stays where it was.
    static void Failed(AsyncOperation& op, std::string e) {
        op.failed_ = true;
        op.done_ = true;
        op.error_ = std::move(e);
    }
};

namespace {

std::string& DataDir() {
    static std::string dir = [] {
        // A variable that is set but empty counts as not set. It is read once, on first use; later
        // changes go through SetDataDirectory.
        if (const char* env = std::getenv("BULWARK_DATA"); env && *env) return std::string(env);
        return std::string(BULWARK_DATA_DIR);
    }();
    return dir;
}

std::vector<SceneInfo>& Index() {
    static std::vector<SceneInfo> v;
    return v;
}

const SceneInfo* FindScene(std::string_view name) {
    // The first lookup loads the index. As long as it is empty, each further lookup tries to read
    // it again.
    if (Index().empty()) SceneManager::LoadIndex();
    for (const auto& s : Index())
        if (s.name == name) return &s;
    return nullptr;
}

const SceneInfo* FindScene(int index) {
    if (Index().empty()) SceneManager::LoadIndex();
    for (const auto& s : Index())
        if (s.buildIndex == index) return &s;
    return nullptr;
}

/// Replaces the loaded scene with a compiled one.
void Activate(const SceneInfo& info, const Template& t) {
    CallGuard guard;
    WorldState& w = World();
    int old = w.activeSceneId;
    // The old scene is gone before the new one is built, so the two never exist side by side.
    DestroyScene(old);
    int id = w.nextSceneId++;
    // Switched before BuildTemplate runs, because code that wakes there may call Instantiate,
    // which puts its copies into the scene named by activeSceneId.
    w.activeSceneId = id;
    w.activeSceneName = info.name;
    w.activeSceneBuildIndex = info.buildIndex;
    // Systems hear of the unload after the old objects are destroyed, and of the load after the
    // new ones have woken.
    if (Engine::exists())
        for (auto& s : EngineAccess::systems(Engine::current())) s->OnSceneUnloaded(old);
    BuildTemplate(t, nullptr, nullptr, nullptr, id, false);
    if (Engine::exists())
        for (auto& s : EngineAccess::systems(Engine::current())) s->OnSceneLoaded(id);
}

bool LoadNow(const SceneInfo& info, std::string* error) {
    std::string err;
    auto t = LoadTemplateFile(info.path, true, &err);
    if (!t) {
        Log::Error("Scene " + info.name + " could not be loaded: " + err);
        if (error) *error = err;
        return false;
    }
    Activate(info, *t);
    return true;
}

// Always returns an operation, even for a scene that was not found: that one comes back already
// done and failed, so callers need no null test.
std::shared_ptr<AsyncOperation> StartAsync(const SceneInfo* info, std::string_view what, bool atFrameEnd = false) {
    auto op = std::make_shared<AsyncOperation>();
    if (!info) {
        std::string e = "Scene '" + std::string(what) + "' couldn't be loaded because it has not been added to the build settings";
        Log::Error(e);
        SceneLoader::Failed(*op, e);
        return op;
    }
    auto p = std::make_shared<PendingLoad>();
    p->op = op;
    // A copy, because info may point into the index, which can be cleared or reloaded before the
    // load is processed.
    p->scene = *info;
    p->atFrameEnd = atFrameEnd;
    World().loads.push_back(p);
    return op;
}

}  // namespace

const std::string& DataDirectory() { return DataDir(); }
void SetDataDirectory(std::string path) {
    DataDir() = std::move(path);
    // Both the index and the cached templates were read from the old folder. The index fills
    // itself again on the next lookup.
    Index().clear();
    ClearTemplateCache();
}

void DestroyScene(int sceneId) {
    WorldState& w = World();
    std::vector<GameObject*> doomed;
    for (GameObject* r : w.roots)
        if (r->sceneId() == sceneId) doomed.push_back(r);
    // Destroying one root can run code that removes others, so the raw pointers may go stale. Each
    // handle is resolved again just before use, and objects already gone are skipped.
    std::vector<Handle> handles;
    for (GameObject* g : doomed) handles.push_back(g->handle());
    for (Handle h : handles)
        if (GameObject* g = HeldObject(h)) EngineAccess::DestroyNow(g);
}

void ProcessSceneLoads() {
    WorldState& w = World();
    if (w.loads.empty()) return;
    // One load at a time, in request order.
    auto p = w.loads.front();
    if (p->stage == 0) {
        std::string err;
        p->compiled = LoadTemplateFile(p->scene.path, true, &err);
        if (!p->compiled) {
            Log::Error("Scene " + p->scene.name + " could not be loaded: " + err);
            SceneLoader::Failed(*p->op, err);
            w.loads.erase(w.loads.begin());
            return;
        }
        // A background load stays at 0.9 while it waits for activation; Finish sets the last step
        // to 1.
        SceneLoader::SetProgress(*p->op, 0.9f);
        p->stage = 1;
        if (!p->atFrameEnd) return;  // a background load activates one frame later at the earliest
    }
    // A load that is held back stays at the front, so the requests queued behind it wait as well.
    if (!p->op->allowSceneActivation) return;
    // Removed before activation, so that a load requested by waking code joins a queue this one
    // has already left.
    w.loads.erase(w.loads.begin());
    Activate(p->scene, *p->compiled);
    // The operation is done only once the new scene is built and awake.
    SceneLoader::Finish(*p->op);
}

bool SceneManager::LoadIndex(std::string* error) {
    Index().clear();
    std::string path = DataDirectory() + "/scenes/index.json";
    auto fail = [&](const std::string& m) {
        Log::Error(m);
        if (error) *error = m;
        return false;
    };
    std::string text, readError;
    if (!ReadRegularFile(path, text, &readError, path)) return fail("the scene index " + readError);
    // The last argument turns parser exceptions off; bad text yields a discarded value, tested on
    // the next line.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
        return fail(path + ": expected {\"scenes\": [{\"name\", \"path\"}, ...]}");
    int i = 0;
    for (const json& s : doc["scenes"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("path") || !s["path"].is_string())
            return fail(path + ": scene " + std::to_string(i) + " needs a \"name\" and a \"path\"");
        // The build index is the position in the list, so the third scene gets 2.
        Index().push_back({s["name"].get<std::string>(), i, s["path"].get<std::string>()});
        ++i;
    }
    return true;
}

const std::vector<SceneInfo>& SceneManager::Scenes() {
    if (Index().empty()) LoadIndex();
    return Index();
}

namespace {
bool LoadOrQueue(const SceneInfo* info, std::string_view what, std::string* error) {
    if (!info) {
        std::string e = "Scene '" + std::string(what) + "' couldn't be loaded because it has not been added to the build settings";
        Log::Error(e);
        if (error) *error = e;
        return false;
    }
    // True from this branch means only that the load was queued. A file that fails to load later
    // is reported in the log, not through error.
    if (World().inFrame) {
        // Inside a frame the caller may belong to the scene being replaced: the load runs at
        // the end of this frame (after its destruction pass), not a frame later.
        auto op = StartAsync(info, what, true);
        return !op->failed();
    }
    return LoadNow(*info, error);
}
}  // namespace

bool SceneManager::LoadScene(std::string_view name, std::string* error) { return LoadOrQueue(FindScene(name), name, error); }
bool SceneManager::LoadScene(int buildIndex, std::string* error) {
    return LoadOrQueue(FindScene(buildIndex), std::to_string(buildIndex), error);
}

bool SceneManager::LoadSceneFile(std::string_view path, std::string* error) {
    // Files opened by path have no place in the index, hence -1; the path also serves as the scene
    // name.
    SceneInfo info{std::string(path), -1, std::string(path)};
    return LoadOrQueue(&info, path, error);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name) { return StartAsync(FindScene(name), name); }
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    return StartAsync(FindScene(buildIndex), std::to_string(buildIndex));
}

const std::string& SceneManager::ActiveSceneName() { return World().activeSceneName; }
int SceneManager::ActiveSceneBuildIndex() { return World().activeSceneBuildIndex; }
int SceneManager::ActiveSceneId() { return World().activeSceneId; }

}  // namespace bw
