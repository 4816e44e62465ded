// Loading controllers and clip sets from JSON. Every object's keys are checked, so a typo in a
// data file is an error that names the file and the entry, never a silent default.
#include "engine/animation/internal.h"
#include "engine/system/data_file.h"
#include "platform/scenes.h"
#include "platform/system.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <map>

namespace bw {

using nlohmann::json;

namespace {

// Carries a finished message from any depth of the parsers up to ParseText, which turns it into
// the caller's error text. It does not leave this file.
struct ParseError {
    std::string what;
};

// Being noreturn, it can end functions such as Argument and ConditionMode that have no value to
// return.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw ParseError{where + ": " + what}; }

// Each object parser calls this first. It also makes sure that `j` is an object, which the key
// lookups after it depend on.
void CheckKeys(const json& j, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!j.is_object()) Fail(where, "must be an object");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; }))
            Fail(where, "unknown field '" + it.key() + "'");
}

// An absent key gives the fallback, but a present key of the wrong type is an error, an explicit
// null included. Bool and Str follow the same rule.
float Num(const json& j, const char* key, float fallback, const std::string& where) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_number()) Fail(where, "'" + std::string(key) + "' must be a number");
    return j[key].get<float>();
}

bool Bool(const json& j, const char* key, bool fallback, const std::string& where) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_boolean()) Fail(where, "'" + std::string(key) + "' must be true or false");
    return j[key].get<bool>();
}

std::string Str(const json& j, const char* key, const std::string& fallback, const std::string& where) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_string()) Fail(where, "'" + std::string(key) + "' must be a text");
    return j[key].get<std::string>();
}

MessageArg Argument(const json& j, const std::string& where) {
    if (j.is_boolean()) return j.get<bool>();
    // Integers are tested before general numbers, because is_number is true for both. So 3 arrives
    // as an int and 3.0 as a float.
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_number()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    Fail(where, "'argument' must be a number, a text or true/false");
}

// Times in the file are multiplied by `timeScale` (a state's length for normalised times).
void ParseEvents(const json& j, AnimationClipData& clip, float timeScale, const std::string& where) {
    if (!j.is_array()) Fail(where, "'events' must be a list");
    for (size_t i = 0; i < j.size(); ++i) {
        // `w` grows along the way down, so a message reads like a path: source, layer, state,
        // event. The numbers count from 0.
        std::string w = where + " event " + std::to_string(i);
        CheckKeys(j[i], w, {"time", "function", "argument"});
        AnimationEventData e;
        // In a state of length 2, a file time of 0.5 is stored as 1 second. Clips from a clip set
        // pass a scale of 1 and keep their seconds.
        e.time = Num(j[i], "time", 0, w) * timeScale;
        e.function = Str(j[i], "function", "", w);
        if (e.function.empty()) Fail(w, "'function' is required");
        if (j[i].contains("argument")) e.argument = Argument(j[i]["argument"], w);
        clip.events.push_back(std::move(e));
    }
    // FireEvents walks the list as it stands, so this order is the order of sending within a
    // cycle. The stable sort keeps events at the same time in file order.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const AnimationEventData& a, const AnimationEventData& b) { return a.time < b.time; });
}

// Reads each member as a named curve. Only key times are scaled, values are kept; an empty key
// list is accepted and evaluates to 0.
void ParseCurves(const json& j, AnimationClipData& clip, float timeScale, const std::string& where) {
    if (!j.is_object()) Fail(where, "'curves' must be an object of name: [[time, value], ...]");
    for (auto it = j.begin(); it != j.end(); ++it) {
        AnimationCurve curve;
        std::string w = where + " curve '" + it.key() + "'";
        if (!it->is_array()) Fail(w, "must be a list of [time, value]");
        for (const json& k : *it) {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
                Fail(w, "keys must be [time, value]");
            curve.keys.push_back({k[0].get<float>() * timeScale, k[1].get<float>()});
        }
        // AnimationCurve::Evaluate searches by halving and needs sorted keys. Two keys at the same
        // time keep their file order, which makes a clean step from the first value to the second.
        std::stable_sort(curve.keys.begin(), curve.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
        clip.curves.emplace_back(it.key(), std::move(curve));
    }
}

// Reads property tracks into two parallel lists, times and values, which must keep equal length
// because SampleTrack uses one index for both.
void ParseTracks(const json& j, AnimationClipData& clip, float timeScale, const std::string& where) {
    if (!j.is_array()) Fail(where, "'tracks' must be a list");
    static const std::pair<const char*, AnimationTrack::Property> props[] = {
        {"localPosition", AnimationTrack::Property::LocalPosition},
        {"localScale", AnimationTrack::Property::LocalScale},
        {"localEulerAngles", AnimationTrack::Property::LocalEulerAngles},
        {"active", AnimationTrack::Property::Active}};
    for (size_t i = 0; i < j.size(); ++i) {
        std::string w = where + " track " + std::to_string(i);
        CheckKeys(j[i], w, {"path", "property", "keys"});
        AnimationTrack t;
        t.path = Str(j[i], "path", "", w);
        std::string prop = Str(j[i], "property", "", w);
        auto p = std::find_if(std::begin(props), std::end(props), [&](auto& e) { return prop == e.first; });
        if (p == std::end(props)) Fail(w, "unknown property '" + prop + "'");
        t.property = p->second;
        // A key is [time, on] for the active property and [time, x, y, z] for the others.
        const size_t width = t.property == AnimationTrack::Property::Active ? 2 : 4;
        // An empty list is refused, so a loaded track has at least one key.
        if (!j[i].contains("keys") || !j[i]["keys"].is_array() || j[i]["keys"].empty()) Fail(w, "'keys' must be a non-empty list");
        for (const json& k : j[i]["keys"]) {
            bool ok = k.is_array() && k.size() == width &&
                      std::all_of(k.begin(), k.end(), [](const json& v) { return v.is_number() || v.is_boolean(); });
            if (!ok) Fail(w, width == 2 ? "keys must be [time, 0 or 1]" : "keys must be [time, x, y, z]");
            // Lets an active track be written with true and false as well as with 1 and 0; the
            // result goes into x, where WriteProperty compares it with 0.5.
            auto num = [](const json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0f : 0.0f) : v.get<float>(); };
            t.times.push_back(num(k[0]) * timeScale);
            t.values.push_back(width == 2 ? Vector3{num(k[1]), 0, 0} : Vector3{num(k[1]), num(k[2]), num(k[3])});
        }
        // Unlike events and curves, tracks are not sorted; wrong order is an error. Equal times
        // are allowed and give a jump, and SampleTrack's search relies on the order.
        for (size_t k = 1; k < t.times.size(); ++k)
            if (t.times[k] < t.times[k - 1]) Fail(w, "key times must not decrease");
        clip.tracks.push_back(std::move(t));
    }
}

// Reads one state together with the clip it plays. Names of parameters are only stored here;
// ParseController checks them once the layer's states are known.
AnimatorState ParseState(const json& j, const std::string& where) {
    CheckKeys(j, where, {"name", "tag", "length", "loop", "speed", "speedParameter", "pose", "blendX", "blendY",
                         "rootMotion", "events", "curves", "tracks"});
    AnimatorState s;
    s.name = Str(j, "name", "", where);
    if (s.name.empty()) Fail(where, "'name' is required");
    // From here on messages carry the state's name and not just its number.
    std::string w = where + " '" + s.name + "'";
    s.tag = Str(j, "tag", "", w);
    s.clip.name = s.name;
    s.clip.length = Num(j, "length", 1, w);
    // StepLayer and FireEvents divide by the length, so 0 must not get through. It is read before
    // events, curves and tracks because it scales their times.
    if (!(s.clip.length > 0)) Fail(w, "'length' must be above 0");
    s.clip.loop = Bool(j, "loop", false, w);
    s.speed = Num(j, "speed", 1, w);
    s.speedParameter = Str(j, "speedParameter", "", w);
    s.pose = Str(j, "pose", "", w);
    // Caught at load time, so a misspelled pose does not wait until the state first plays.
    if (!s.pose.empty() && !anim::KnownPose(s.pose)) Fail(w, "unknown pose '" + s.pose + "'");
    s.blendX = Str(j, "blendX", "", w);
    s.blendY = Str(j, "blendY", "", w);
    if (j.contains("rootMotion")) {
        const json& r = j["rootMotion"];
        if (!r.is_array() || r.size() != 3 || !std::all_of(r.begin(), r.end(), [](auto& v) { return v.is_number(); }))
            Fail(w, "'rootMotion' must be [x, y, z]");
        // Animator::Move multiplies this by the state's speed and by dt, so it is a distance per
        // second in local space and, unlike the times, is not scaled by the length.
        s.rootMotion = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>()};
    }
    // Times inside a state are normalised; the clip keeps seconds.
    if (j.contains("events")) ParseEvents(j["events"], s.clip, s.clip.length, w);
    if (j.contains("curves")) ParseCurves(j["curves"], s.clip, s.clip.length, w);
    if (j.contains("tracks")) ParseTracks(j["tracks"], s.clip, s.clip.length, w);
    return s;
}

// The spelling must match exactly, including upper and lower case.
AnimatorConditionMode ConditionMode(const std::string& m, const std::string& where) {
    static const std::pair<const char*, AnimatorConditionMode> modes[] = {
        {"If", AnimatorConditionMode::If}, {"IfNot", AnimatorConditionMode::IfNot},
        {"Greater", AnimatorConditionMode::Greater}, {"Less", AnimatorConditionMode::Less},
        {"Equals", AnimatorConditionMode::Equals}, {"NotEqual", AnimatorConditionMode::NotEqual}};
    for (auto& [name, mode] : modes)
        if (m == name) return mode;
    Fail(where, "unknown condition mode '" + m + "'");
}

// Resolves state names to indices, so the layer must already hold all its states and the
// controller all its parameters.
AnimatorTransition ParseTransition(const json& j, const AnimatorLayer& layer, const AnimatorController& c,
                                   const std::string& where) {
    CheckKeys(j, where, {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "offset",
                         "canTransitionToSelf"});
    AnimatorTransition t;
    std::string from = Str(j, "from", "", where), to = Str(j, "to", "", where);
    // -1 stands for Any State, which StepLayer tests before the current state's own transitions.
    // The name is reserved here: "from" with this text is not looked up among the states.
    t.from = from == "Any State" ? -1 : layer.FindState(from);
    if (from != "Any State" && t.from < 0) Fail(where, "'from' names no state: '" + from + "'");
    t.to = layer.FindState(to);
    if (t.to < 0) Fail(where, "'to' names no state: '" + to + "'");
    t.hasExitTime = Bool(j, "hasExitTime", false, where);
    t.exitTime = Num(j, "exitTime", 1, where);
    // A negative duration becomes 0, which Start treats as an instant switch.
    t.duration = std::max(0.0f, Num(j, "duration", 0, where));
    t.offset = Num(j, "offset", 0, where);
    t.canTransitionToSelf = Bool(j, "canTransitionToSelf", true, where);
    if (j.contains("conditions")) {
        if (!j["conditions"].is_array()) Fail(where, "'conditions' must be a list");
        for (size_t i = 0; i < j["conditions"].size(); ++i) {
            const json& cj = j["conditions"][i];
            std::string w = where + " condition " + std::to_string(i);
            CheckKeys(cj, w, {"parameter", "mode", "threshold"});
            AnimatorCondition cond;
            cond.parameter = Str(cj, "parameter", "", w);
            int p = c.FindParameter(cond.parameter);
            // Holds and Start use the parameter's index without checking it; this line is what
            // makes that valid for loaded controllers.
            if (p < 0) Fail(w, "'parameter' names no parameter: '" + cond.parameter + "'");
            // "If" is the default and suits bools and triggers. A condition on a number has to
            // name its mode, or the check below rejects it.
            cond.mode = ConditionMode(Str(cj, "mode", "If", w), w);
            cond.threshold = Num(cj, "threshold", 0, w);
            auto type = c.parameters[size_t(p)].type;
            bool boolish = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
            bool boolMode = cond.mode == AnimatorConditionMode::If || cond.mode == AnimatorConditionMode::IfNot;
            // Bools and triggers take only If and IfNot, numbers only the other four. Otherwise
            // Holds would read a field of the value that this type does not use.
            if (boolish != boolMode) Fail(w, "mode '" + Str(cj, "mode", "If", w) + "' does not suit parameter '" + cond.parameter + "'");
            t.conditions.push_back(std::move(cond));
        }
    }
    // Such a transition would hold in every step and leave its state at once.
    if (!t.hasExitTime && t.conditions.empty()) Fail(where, "a transition needs conditions or an exit time");
    return t;
}

// Reads one parameter. The type is required, and a default has to fit it.
AnimatorParameter ParseParameter(const json& j, const std::string& where) {
    CheckKeys(j, where, {"name", "type", "default"});
    AnimatorParameter p;
    p.name = Str(j, "name", "", where);
    if (p.name.empty()) Fail(where, "'name' is required");
    std::string type = Str(j, "type", "", where);
    if (type == "float") p.type = AnimatorParameterType::Float;
    else if (type == "int") p.type = AnimatorParameterType::Int;
    else if (type == "bool") p.type = AnimatorParameterType::Bool;
    else if (type == "trigger") p.type = AnimatorParameterType::Trigger;
    else Fail(where + " '" + p.name + "'", "unknown type '" + type + "'");
    if (j.contains("default")) {
        const json& d = j["default"];
        // A float accepts whole numbers, but an int refuses 1.0, because only integer literals
        // count as integers. A trigger matches no branch, so giving it a default is an error.
        if (p.type == AnimatorParameterType::Bool && d.is_boolean()) p.defaultBool = d.get<bool>();
        else if (p.type == AnimatorParameterType::Float && d.is_number()) p.defaultFloat = d.get<float>();
        else if (p.type == AnimatorParameterType::Int && d.is_number_integer()) p.defaultInt = d.get<int>();
        else Fail(where + " '" + p.name + "'", "'default' does not suit its type");
    }
    return p;
}

// Works in an order the checks depend on: all parameters first, then for each layer its states,
// the default state, the transitions and last the parameter names used by the states.
std::shared_ptr<AnimatorController> ParseController(const json& root, const std::string& source) {
    CheckKeys(root, source, {"name", "parameters", "layers"});
    auto c = std::make_shared<AnimatorController>();
    c->name = Str(root, "name", source, source);
    if (root.contains("parameters")) {
        if (!root["parameters"].is_array()) Fail(source, "'parameters' must be a list");
        for (size_t i = 0; i < root["parameters"].size(); ++i) {
            AnimatorParameter p = ParseParameter(root["parameters"][i], source + ": parameter " + std::to_string(i));
            // Lookups return the first match, so a second parameter of the same name could never
            // be reached.
            if (c->FindParameter(p.name) >= 0) Fail(source, "parameter '" + p.name + "' is declared twice");
            c->parameters.push_back(std::move(p));
        }
    }
    // At least one layer is required; Animator::Move reads layer 0 without asking.
    if (!root.contains("layers") || !root["layers"].is_array() || root["layers"].empty())
        Fail(source, "'layers' must be a non-empty list");
    for (size_t li = 0; li < root["layers"].size(); ++li) {
        const json& lj = root["layers"][li];
        std::string where = source + ": layer " + std::to_string(li);
        CheckKeys(lj, where, {"name", "weight", "upperBody", "ikPass", "default", "states", "transitions"});
        AnimatorLayer layer;
        // Unnamed layers become "Base Layer", "Layer 1", "Layer 2" and so on. The name matters
        // because it is the prefix of full state paths.
        layer.name = Str(lj, "name", li == 0 ? "Base Layer" : "Layer " + std::to_string(li), where);
        layer.weight = Mathf::Clamp01(Num(lj, "weight", 1, where));
        layer.upperBodyOnly = Bool(lj, "upperBody", false, where);
        // The IK callback is on by default only for the first layer; the others must ask for it.
        layer.ikPass = Bool(lj, "ikPass", li == 0, where);
        // With at least one state, states[0] can serve as the default below and a layer always has
        // a state to play.
        if (!lj.contains("states") || !lj["states"].is_array() || lj["states"].empty())
            Fail(where, "'states' must be a non-empty list");
        for (size_t si = 0; si < lj["states"].size(); ++si) {
            AnimatorState s = ParseState(lj["states"][si], where + " state " + std::to_string(si));
            if (layer.FindState(s.name) >= 0) Fail(where, "state '" + s.name + "' is declared twice");
            layer.states.push_back(std::move(s));
        }
        std::string def = Str(lj, "default", layer.states[0].name, where);
        layer.defaultState = layer.FindState(def);
        // The runtime starts each layer from this index and uses it directly, so a negative one
        // must not pass.
        if (layer.defaultState < 0) Fail(where, "'default' names no state: '" + def + "'");
        if (lj.contains("transitions")) {
            if (!lj["transitions"].is_array()) Fail(where, "'transitions' must be a list");
            for (size_t ti = 0; ti < lj["transitions"].size(); ++ti)
                layer.transitions.push_back(
                    ParseTransition(lj["transitions"][ti], layer, *c, where + " transition " + std::to_string(ti)));
        }
        // An empty name means the state does not use that parameter. Any other must be a declared
        // float, since StateSpeed and PoseRig read the float field of the value.
        for (const AnimatorState& s : layer.states)
            for (const std::string* p : {&s.speedParameter, &s.blendX, &s.blendY})
                if (!p->empty() && (c->FindParameter(*p) < 0 ||
                                    c->parameters[size_t(c->FindParameter(*p))].type != AnimatorParameterType::Float))
                    Fail(where + " state '" + s.name + "'", "'" + *p + "' is not a float parameter");
        c->layers.push_back(std::move(layer));
    }
    return c;
}

// The counterpart of ParseState for plain clips. Its times are already in seconds, hence the scale
// of 1, and the fields that only a state machine needs are refused as unknown.
AnimationClipData ParseClip(const json& j, const std::string& where) {
    CheckKeys(j, where, {"name", "length", "loop", "events", "curves", "tracks"});
    AnimationClipData clip;
    clip.name = Str(j, "name", "", where);
    if (clip.name.empty()) Fail(where, "'name' is required");
    std::string w = where + " '" + clip.name + "'";
    clip.length = Num(j, "length", 1, w);
    if (!(clip.length > 0)) Fail(w, "'length' must be above 0");
    clip.loop = Bool(j, "loop", false, w);
    if (j.contains("events")) ParseEvents(j["events"], clip, 1, w);
    if (j.contains("curves")) ParseCurves(j["curves"], clip, 1, w);
    if (j.contains("tracks")) ParseTracks(j["tracks"], clip, 1, w);
    return clip;
}

// The shared frame around both parsers: it turns text into JSON, runs `parse`, and maps each
// failure to nullptr plus a message. `error` may be null if the caller does not want the text.
template <class T, class F>
std::shared_ptr<const T> ParseText(std::string_view text, std::string_view source, std::string* error, F parse) {
    // The false argument switches off exceptions for broken syntax; the library returns a
    // discarded value, which is tested next.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        if (error) *error = std::string(source) + ": not valid JSON";
        return nullptr;
    }
    try {
        return parse(root, std::string(source));
    } catch (const ParseError& e) {
        if (error) *error = e.what;
        return nullptr;
    } catch (const json::exception& e) {
        // Catches what the library itself throws while values are read, so that its exceptions do
        // not reach the engine either.
        if (error) *error = std::string(source) + ": " + e.what();
        return nullptr;
    }
}

// The same rules as for scenes and templates: a path inside the data folder, a regular file,
// at most kMaxDataFileBytes.
bool ReadData(std::string_view path, std::string& text, std::string* error) {
    // Checked before the path is joined to the data folder, so a refused path never reaches the
    // file system.
    if (!IsDataRelativePath(path)) {
        if (error) *error = std::string(path) + ": a data path must be relative and stay inside the data folder";
        return false;
    }
    return ReadRegularFile(DataDirectory() + "/" + std::string(path), text, error, path);
}

// Loads through T::Parse and keeps the result. The cache is static inside a template, so
// controllers and clip sets each have their own and the same path can appear in both.
template <class T>
std::shared_ptr<const T> LoadCached(std::string_view path, std::string* error) {
    static std::map<std::string, std::shared_ptr<const T>, std::less<>> cache;
    // The key is the path text as given. A hit returns the same shared object, which is const
    // because several animators may use it; later edits to the file are not picked up.
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string text;
    if (!ReadData(path, text, error)) return nullptr;
    std::shared_ptr<const T> loaded = T::Parse(text, path, error);
    // Failures are not stored, so a later call reads the file again.
    if (loaded) cache.emplace(std::string(path), loaded);
    return loaded;
}

}  // namespace

// Before the first key and after the last one the curve holds the end value; it does not
// extrapolate.
float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // Finds the first key later than `time`. The range checks above make sure it exists and has a
    // predecessor, so `it - 1` is valid.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    float span = b.time - a.time;
    // Straight line between the neighbours: with keys (0, 0) and (2, 10), time 0.5 gives 0 + 10 *
    // 0.5 / 2 = 2.5.
    return span > 0 ? a.value + (b.value - a.value) * (time - a.time) / span : b.value;
}

// Accepts the plain state name or the full path with this layer's name in front. The result is an
// index into `states`, or -1.
int AnimatorLayer::FindState(std::string_view n) const {
    // In layer "Base Layer" the text "Base Layer.Run" is cut to "Run". The size test requires
    // something after the dot and keeps the index within the text.
    if (n.size() > name.size() + 1 && n.substr(0, name.size()) == name && n[name.size()] == '.')
        n = n.substr(name.size() + 1);
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return int(i);
    return -1;
}

// Returns the index that the runtime's value list shares, or -1. It scans the list in order and
// compares exactly.
int AnimatorController::FindParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return int(i);
    return -1;
}

// Parses text from memory, without file access or cache. `source` appears in messages and serves
// as the controller's name if the file gives none.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(std::string_view text, std::string_view source,
                                                                    std::string* error) {
    return ParseText<AnimatorController>(text, source, error, ParseController);
}

// Callers with the same path share one controller; what an animator changes while playing lives in
// its own Runtime.
std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view path, std::string* error) {
    return LoadCached<AnimatorController>(path, error);
}

// The pointer leads into the set's own list, so it is valid only as long as the set is kept alive.
const AnimationClipData* AnimationClipSet::Find(std::string_view n) const {
    for (const auto& c : clips)
        if (c.name == n) return &c;
    return nullptr;
}

std::shared_ptr<const AnimationClipSet> AnimationClipSet::Parse(std::string_view text, std::string_view source,
                                                                std::string* error) {
    return ParseText<AnimationClipSet>(text, source, error, [](const json& root, const std::string& src) {
        CheckKeys(root, src, {"clips"});
        // The list must be present but may be empty, unlike the layers of a controller.
        if (!root.contains("clips") || !root["clips"].is_array()) Fail(src, "'clips' must be a list");
        auto set = std::make_shared<AnimationClipSet>();
        for (size_t i = 0; i < root["clips"].size(); ++i) {
            AnimationClipData clip = ParseClip(root["clips"][i], src + ": clip " + std::to_string(i));
            // Find returns the first clip of a name, so a duplicate would be unreachable and is
            // reported instead.
            if (set->Find(clip.name)) Fail(src, "clip '" + clip.name + "' is declared twice");
            set->clips.push_back(std::move(clip));
        }
        return std::shared_ptr<const AnimationClipSet>(set);
    });
}

std::shared_ptr<const AnimationClipSet> AnimationClipSet::Load(std::string_view path, std::string* error) {
    return LoadCached<AnimationClipSet>(path, error);
}

}  // namespace bw
