// The Animator: parameters, the state machine of each layer, events, curves, property tracks,
// the animation-driven move, the rig pose and the IK pass.
#include "engine/animation/runtime.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace bw {

using Rt = Animator::Runtime;

namespace {

// Looks a parameter up by name and gives back both its declaration and its slot. Runtime values
// are kept in a list of the same order, so `index` also addresses the value; it is negative when
// the result is nullptr.
const AnimatorParameter* Param(const AnimatorController& c, std::string_view name, int& index) {
    index = c.FindParameter(name);
    return index >= 0 ? &c.parameters[size_t(index)] : nullptr;
}

// Tells whether a step from `prev` to `now`, both in normalised time, satisfies the exit time. A
// looping state with an exit time below 1 gets a new chance in each cycle, so the test asks
// whether this very step crossed the point.
bool ExitReached(const AnimatorTransition& t, const AnimatorState& s, double prev, double now) {
    const double e = t.exitTime;
    if (s.clip.loop && e < 1) {
        // The first point k + e strictly after `prev` must have been passed by `now`.
        const double next = std::floor(prev - e) + 1 + e;
        // With e = 0.75, a step from 1.5 to 1.8 gives next = floor(0.75) + 1 + 0.75 = 1.75, which
        // was crossed. A step that starts at 1.75 gets 2.75, so the same point does not count
        // twice.
        return next <= now;
    }
    // Here time is counted from the start of the state and not per cycle. Once the exit time is
    // reached it stays reached, so a transition whose conditions come true later can still leave.
    return now >= e;
}

}  // namespace

// 32-bit FNV-1a: XOR in a byte, then multiply, with unsigned wrap-around. The final cast to int
// means a hash can be negative, so callers should only compare it for equality.
int Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        // The cast to uint8_t keeps bytes from 0x80 up from being sign-extended, which would flip
        // the upper bits and make the hash depend on whether char is signed.
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return int(h);
}

// Hands over a controller from code. The flag makes EnsureController ignore the `controller` path
// from now on, and Reset builds the matching runtime at once, or drops it when the pointer is
// null.
void Animator::SetController(std::shared_ptr<const AnimatorController> c) {
    ctrl_ = std::move(c);
    codeController_ = true;
    Reset();
}

// Brings controller and runtime in line with the `controller` field. It loads lazily and is called
// at the head of most public methods, so a changed path takes effect on the next call and
// parameters can be set before Awake has run.
void Animator::EnsureController() const {
    if (!codeController_ && controller != loadedPath_) {
        // The path is noted before the load is tried. A broken file is therefore reported once and
        // not loaded again on every call until the field changes.
        loadedPath_ = controller;
        ctrl_ = nullptr;
        if (!controller.empty()) {
            std::string error;
            ctrl_ = AnimatorController::Load(controller, &error);
            if (!ctrl_) Log::Error("Animator on '" + gameObject().name() + "', field 'controller': " + error);
        }
        // The old runtime holds layer and parameter indices of the previous controller, so it must
        // go before anything uses it with the new one.
        rt_ = nullptr;
    }
    if (ctrl_ && !rt_) Reset();
}

// Builds a complete new runtime and then swaps the pointer, instead of clearing the old one in
// place. Whoever still holds the old shared_ptr keeps valid memory and can notice the reset by
// comparing pointers, as StepLayer does.
void Animator::Reset() const {
    if (!ctrl_) {
        rt_ = nullptr;
        return;
    }
    auto rt = std::make_shared<Runtime>();
    // Values are pushed in declaration order; an index from FindParameter is used for both lists
    // without further mapping.
    for (const AnimatorParameter& p : ctrl_->parameters) rt->params.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    for (const AnimatorLayer& l : ctrl_->layers) {
        Runtime::Layer layer;
        layer.state = l.defaultState;
        rt->layers.push_back(layer);
        // One state with a pose in any layer is enough to set `posed`. Without one, PoseRig leaves
        // the rig's bones alone.
        for (const AnimatorState& s : l.states) rt->posed = rt->posed || !s.pose.empty();
    }
    rt_ = std::move(rt);
}

void Animator::Awake() { EnsureController(); }

void Animator::OnEnable() {
    anim::Animators().push_back(Ref<Animator>(this));
    // wasDisabled_ is set only by OnDisable, so the first enable keeps states and parameters that
    // were set beforehand. Only a re-enable starts over, unless keepStateOnDisable asks to keep
    // them.
    if (wasDisabled_ && !keepStateOnDisable) Reset();
    wasDisabled_ = false;
}

void Animator::OnDisable() {
    auto& list = anim::Animators();
    // Handles that have become empty are swept out in the same pass as this animator's own entry.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Animator>& r) { return !r || r.get() == this; }),
               list.end());
    wasDisabled_ = true;
}

// ---- parameters ----

struct AnimatorAccess {
    // Finds a parameter of the wanted types; warns once per name otherwise.
    static Rt::Value* Find(const Animator& a, std::string_view name, std::initializer_list<AnimatorParameterType> types,
                           const char* what) {
        a.EnsureController();
        if (!a.ctrl_ || !a.rt_) return nullptr;
        int index;
        const AnimatorParameter* p = Param(*a.ctrl_, name, index);
        // The pointer leads into the current runtime's list and is good only until the next Reset,
        // so the callers use it at once and do not store it.
        if (p && std::find(types.begin(), types.end(), p->type) != types.end()) return &a.rt_->params[size_t(index)];
        std::string key(name);
        // The set remembers only the name, so one warning covers both a missing parameter and a
        // wrong type. It lives in the runtime, which means a Reset allows the warning again.
        if (a.rt_->warned.insert(key).second)
            Log::Warning("Animator on '" + a.gameObject().name() + "': " +
                         (p ? "parameter '" + key + "' is not " + what : "parameter '" + key + "' does not exist"));
        return nullptr;
    }
    static void Step(Animator& a, float dt);
    // StepLayer, Move and IKPass call into game code. They return false when that code destroyed
    // or disabled the animator, and the caller must then stop without touching `a` again.
    static bool StepLayer(Animator& a, int li, float dt, const std::function<bool()>& alive);
    static void Start(Animator& a, int li, const AnimatorTransition& t);
    static bool Holds(const Animator& a, const AnimatorTransition& t);
    static float StateSpeed(const Animator& a, const AnimatorState& s);
    static void Curves(Animator& a);
    static void Tracks(Animator& a);
    static bool Move(Animator& a, float dt, const std::function<bool()>& alive);
    static void PoseRig(Animator& a);
    static bool IKPass(Animator& a, const std::function<bool()>& alive);
    static HumanoidRig* Rig(const Animator& a);
};

// If a curve of a playing state has the same name, Curves overwrites this value during the next
// step. Transitions are tested before that, so they still see the value set here once.
void Animator::SetFloat(std::string_view n, float v) {
    if (auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Float}, "a float")) p->f = v;
}
void Animator::SetInteger(std::string_view n, int v) {
    if (auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Int}, "an int")) p->i = v;
}
void Animator::SetBool(std::string_view n, bool v) {
    if (auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Bool}, "a bool")) p->b = v;
}
// The trigger stays set until a transition that lists it starts, or until ResetTrigger withdraws
// it. Setting it twice before then counts once.
void Animator::SetTrigger(std::string_view n) {
    if (auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Trigger}, "a trigger")) p->b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Trigger}, "a trigger")) p->b = false;
}
float Animator::GetFloat(std::string_view n) const {
    EnsureController();
    // A curve without a parameter of that name is looked up first, so reading it does not raise
    // the missing-parameter warning. If the parameter exists, its own value is returned, which
    // Curves has already updated for float parameters.
    if (ctrl_ && rt_ && ctrl_->FindParameter(n) < 0)
        if (auto it = rt_->curves.find(n); it != rt_->curves.end()) return it->second;
    auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Float}, "a float");
    return p ? p->f : 0.0f;
}
int Animator::GetInteger(std::string_view n) const {
    auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Int}, "an int");
    return p ? p->i : 0;
}
bool Animator::GetBool(std::string_view n) const {
    // Triggers may be read as bools; reading one does not consume it.
    auto* p = AnimatorAccess::Find(*this, n, {AnimatorParameterType::Bool, AnimatorParameterType::Trigger}, "a bool");
    return p && p->b;
}
bool Animator::HasParameter(std::string_view n) const {
    EnsureController();
    return ctrl_ && ctrl_->FindParameter(n) >= 0;
}
float Animator::GetCurveValue(std::string_view n) const {
    // No controller is loaded here, since curve values exist only after a step has run. An unknown
    // name also gives 0, without a warning.
    if (!rt_) return 0;
    auto it = rt_->curves.find(n);
    return it == rt_->curves.end() ? 0.0f : it->second;
}

// ---- state queries and jumps ----

int Animator::layerCount() const {
    EnsureController();
    return ctrl_ ? int(ctrl_->layers.size()) : 0;
}

namespace {
// Fills the public description of one state. An index outside the layer returns the default info
// instead of failing.
AnimatorStateInfo Info(const AnimatorLayer& layer, int state, double time, float speed) {
    AnimatorStateInfo info;
    if (state < 0 || state >= int(layer.states.size())) return info;
    const AnimatorState& s = layer.states[size_t(state)];
    info.name = s.name;
    info.tag = s.tag;
    info.layer = layer.name;
    info.shortNameHash = Animator::StringToHash(s.name);
    // The full path has the form "Base Layer.Run", the same spelling that FindState accepts.
    info.fullPathHash = Animator::StringToHash(layer.name + "." + s.name);
    // The time is passed on unwrapped: 2.25 on a looping state means two full cycles and a quarter
    // of the third.
    info.normalizedTime = float(time);
    info.length = s.clip.length;
    info.loop = s.clip.loop;
    info.speed = speed;
    return info;
}
}  // namespace

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    EnsureController();
    if (!ctrl_ || !rt_ || layer < 0 || layer >= int(ctrl_->layers.size())) return {};
    const Rt::Layer& l = rt_->layers[size_t(layer)];
    const AnimatorLayer& d = ctrl_->layers[size_t(layer)];
    return Info(d, l.state, l.time, AnimatorAccess::StateSpeed(*this, d.states[size_t(l.state)]));
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    EnsureController();
    if (!ctrl_ || !rt_ || layer < 0 || layer >= int(ctrl_->layers.size())) return {};
    const Rt::Layer& l = rt_->layers[size_t(layer)];
    // Without a blend there is no next state, and the check also keeps -1 from being used as an
    // index below.
    if (l.next < 0) return {};
    const AnimatorLayer& d = ctrl_->layers[size_t(layer)];
    return Info(d, l.next, l.nextTime, AnimatorAccess::StateSpeed(*this, d.states[size_t(l.next)]));
}

bool Animator::IsInTransition(int layer) const {
    EnsureController();
    // `next` is the only mark of a running blend. A transition with duration 0 sets the state
    // directly and so never shows up here.
    return rt_ && layer >= 0 && layer < int(rt_->layers.size()) && rt_->layers[size_t(layer)].next >= 0;
}

namespace {
// `layer` is both input and output. A negative value searches the layers in order and the first
// match wins; on success it holds the layer found. On failure it keeps its value and `index` is
// negative.
bool Locate(const AnimatorController& c, std::string_view state, int& layer, int& index) {
    for (int li = 0; li < int(c.layers.size()); ++li) {
        if (layer >= 0 && li != layer) continue;
        index = c.layers[size_t(li)].FindState(state);
        if (index >= 0) {
            layer = li;
            return true;
        }
    }
    return false;
}
}  // namespace

bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
    EnsureController();
    int index = -1;
    // Everything is checked before the first write, so an unknown state leaves the layer as it
    // was.
    if (!ctrl_ || !rt_ || !Locate(*ctrl_, state, layer, index)) return false;
    Rt::Layer& l = rt_->layers[size_t(layer)];
    l.state = index;
    l.time = normalizedTime;
    // A fresh state includes its starting point in the next event check. Without the flag an event
    // at time 0 would be skipped, because a normal step excludes its start.
    l.fresh = true;
    // A blend still in progress is dropped, otherwise the next step would carry on with it and
    // replace the state chosen here.
    l.next = -1;
    return true;
}

bool Animator::CrossFade(std::string_view state, float duration, int layer) {
    // Nothing to blend over, so the state switches at once and any running blend ends.
    if (duration <= 0) return Play(state, layer);
    EnsureController();
    int index = -1;
    if (!ctrl_ || !rt_ || !Locate(*ctrl_, state, layer, index)) return false;
    Rt::Layer& l = rt_->layers[size_t(layer)];
    // A running blend is replaced: its target is dropped and the weight starts again at 0 from the
    // layer's current state, which does not change until the new blend completes.
    l.next = index;
    l.nextTime = 0;
    l.nextFresh = true;
    l.blend = 0;
    // The duration is in seconds of the animator's own time, since StepLayer adds the dt already
    // scaled by `speed`.
    l.blendDuration = duration;
    return true;
}

// ---- IK goals ----

namespace {
// Guards every goal access. An enum value outside the four goals, or a missing runtime, gives
// nullptr; setters then do nothing and getters return neutral values.
Rt::Goal* GoalOf(const std::shared_ptr<Rt>& rt, AvatarIKGoal g) {
    int i = int(g);
    return rt && i >= 0 && i < 4 ? &rt->goals[i] : nullptr;
}
}  // namespace

void Animator::SetIKPosition(AvatarIKGoal g, const Vector3& p) {
    EnsureController();
    // The position alone has no effect; IKPass looks at it only when the weight is above 0.
    if (auto* goal = GoalOf(rt_, g)) goal->position = p;
}
void Animator::SetIKPositionWeight(AvatarIKGoal g, float w) {
    EnsureController();
    // Weights last for a single step, because IKPass sets them back to 0 at its end. A goal that
    // should hold must be set again each step, for example from OnAnimatorIK.
    if (auto* goal = GoalOf(rt_, g)) goal->positionWeight = Mathf::Clamp01(w);
}
void Animator::SetIKRotation(AvatarIKGoal g, const Quaternion& q) {
    EnsureController();
    if (auto* goal = GoalOf(rt_, g)) goal->rotation = q;
}
void Animator::SetIKRotationWeight(AvatarIKGoal g, float w) {
    EnsureController();
    if (auto* goal = GoalOf(rt_, g)) goal->rotationWeight = Mathf::Clamp01(w);
}
Vector3 Animator::GetIKPosition(AvatarIKGoal g) const {
    auto* goal = GoalOf(rt_, g);
    return goal ? goal->position : Vector3{0, 0, 0};
}
Quaternion Animator::GetIKRotation(AvatarIKGoal g) const {
    auto* goal = GoalOf(rt_, g);
    return goal ? goal->rotation : Quaternion::identity();
}
float Animator::GetIKPositionWeight(AvatarIKGoal g) const {
    auto* goal = GoalOf(rt_, g);
    return goal ? goal->positionWeight : 0.0f;
}
float Animator::GetIKRotationWeight(AvatarIKGoal g) const {
    auto* goal = GoalOf(rt_, g);
    return goal ? goal->rotationWeight : 0.0f;
}
void Animator::SetLookAtPosition(const Vector3& p) {
    EnsureController();
    if (rt_) rt_->lookAt = p;
}
void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
    EnsureController();
    if (!rt_) return;
    // Like the goal weights, this one is cleared at the end of IKPass, while the body, head and
    // clamp shares keep their last values.
    rt_->lookWeight = Mathf::Clamp01(weight);
    rt_->bodyWeight = Mathf::Clamp01(body);
    rt_->headWeight = Mathf::Clamp01(head);
    rt_->eyesWeight = Mathf::Clamp01(eyes);
    rt_->clampWeight = Mathf::Clamp01(clamp);
}

HumanoidRig* AnimatorAccess::Rig(const Animator& a) {
    if (!a.rt_) {  // no controller: still a body with bones
        HumanoidRig* rig = a.GetComponent<HumanoidRig>();
        return rig ? rig : a.GetComponentInChildren<HumanoidRig>(true);
    }
    // The rig is cached as a handle. When the handle is empty the search runs again, so a rig that
    // was added or replaced later is still found.
    if (!a.rt_->rigSearched || !a.rt_->rig) {
        a.rt_->rigSearched = true;
        HumanoidRig* rig = a.GetComponent<HumanoidRig>();
        if (!rig) rig = a.GetComponentInChildren<HumanoidRig>(true);
        a.rt_->rig = Ref<HumanoidRig>(rig);
    }
    return a.rt_->rig.get();
}

bool Animator::isHuman() const {
    EnsureController();
    HumanoidRig* rig = AnimatorAccess::Rig(*this);
    // A rig with missing bones does not count as human; PoseRig and the solving part of IKPass ask
    // for the same completeness.
    return rig && rig->complete();
}

// Works without a controller and does not demand a complete rig, unlike isHuman. Callers must
// expect nullptr when there is no rig.
Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
    EnsureController();
    HumanoidRig* rig = AnimatorAccess::Rig(*this);
    return rig ? rig->bone(bone) : nullptr;
}

// ---- evaluation ----

float AnimatorAccess::StateSpeed(const Animator& a, const AnimatorState& s) {
    // Stays 1 when the state names no speed parameter, so the state's own speed applies unchanged.
    float mul = 1;
    if (!s.speedParameter.empty()) {
        int i = a.ctrl_->FindParameter(s.speedParameter);
        if (i >= 0) mul = a.rt_->params[size_t(i)].f;
    }
    // A speed of 1.5 with the parameter at 0.5 plays at 0.75. The parameter is read anew at each
    // call, so changing it affects a state that is already playing.
    return s.speed * mul;
}

// All conditions must hold together, and an empty list holds too, which lets a transition depend
// on its exit time alone. Each condition must name a declared parameter, as ParseTransition
// ensures, because the index is used directly.
bool AnimatorAccess::Holds(const Animator& a, const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        int i = a.ctrl_->FindParameter(c.parameter);
        const AnimatorParameter& p = a.ctrl_->parameters[size_t(i)];
        const Rt::Value& v = a.rt_->params[size_t(i)];
        // Greater and Less compare as floats, so an int is converted first. For bools and triggers
        // the value is not used; their modes read `b`.
        const float value = p.type == AnimatorParameterType::Int ? float(v.i) : v.f;
        bool ok = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: ok = v.b; break;
            case AnimatorConditionMode::IfNot: ok = !v.b; break;
            case AnimatorConditionMode::Greater: ok = value > c.threshold; break;
            case AnimatorConditionMode::Less: ok = value < c.threshold; break;
            // An int is compared with the rounded threshold, so a threshold of 2.6 matches 3. A
            // float must match exactly.
            case AnimatorConditionMode::Equals: ok = p.type == AnimatorParameterType::Int ? v.i == int(std::lround(c.threshold)) : value == c.threshold; break;
            case AnimatorConditionMode::NotEqual: ok = p.type == AnimatorParameterType::Int ? v.i != int(std::lround(c.threshold)) : value != c.threshold; break;
        }
        if (!ok) return false;
    }
    return true;
}

// Takes a transition on layer `li`. Triggers are consumed here and not while testing, so a trigger
// whose transition failed on another condition stays pending.
void AnimatorAccess::Start(Animator& a, int li, const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        int i = a.ctrl_->FindParameter(c.parameter);
        if (a.ctrl_->parameters[size_t(i)].type == AnimatorParameterType::Trigger) a.rt_->params[size_t(i)].b = false;
    }
    Rt::Layer& l = a.rt_->layers[size_t(li)];
    // An instant transition replaces the state right away. The target starts at the transition's
    // offset, in normalised time, and is fresh so that events exactly there fire in the next step.
    if (t.duration <= 0) {
        l.state = t.to;
        l.time = t.offset;
        l.fresh = true;
        l.next = -1;
    } else {
        // With a duration the old state stays in `state` and keeps playing; StepLayer advances
        // both and swaps them when the blend is done.
        l.next = t.to;
        l.nextTime = t.offset;
        l.nextFresh = true;
        l.blend = 0;
        l.blendDuration = t.duration;
    }
}

// Advances one layer: moves the time, fires events, then either continues a running blend or looks
// for a transition. While a blend runs no transition is tested, so it can only be interrupted from
// code through Play or CrossFade.
bool AnimatorAccess::StepLayer(Animator& a, int li, float dt, const std::function<bool()>& alive) {
    const AnimatorLayer& d = a.ctrl_->layers[size_t(li)];
    Rt::Layer& l = a.rt_->layers[size_t(li)];
    GameObject& go = a.gameObject();
    const AnimatorState& cur = d.states[size_t(l.state)];
    const double prev = l.time;
    // Time is kept in cycles: 0.1 s at speed 2 in a clip of 0.5 s adds 0.1 * 2 / 0.5 = 0.4.
    l.time += double(dt) * StateSpeed(a, cur) / cur.clip.length;
    const bool fresh = l.fresh;
    // Cleared before the events run. An event may call Play, which sets the flag again for the new
    // state, and clearing it afterwards would lose that.
    l.fresh = false;
    // Events may change anything, this animator included: hold only handles across them.
    const std::shared_ptr<Rt> keep = a.rt_;
    // FireEvents works in seconds, so the normalised times are multiplied by the length. False
    // means the animator is gone or disabled, and `l` and `a` must not be used after it.
    if (!anim::FireEvents(cur.clip, go, prev * cur.clip.length, l.time * cur.clip.length, fresh, alive)) return false;
    // `l` now belongs to the old runtime, which only `keep` holds, so further writes would go
    // nowhere. True lets Step go on, because the animator itself is still alive.
    if (keep != a.rt_) return true;  // reset by an event
    if (l.next >= 0) {
        const AnimatorState& nx = d.states[size_t(l.next)];
        const double nprev = l.nextTime;
        l.nextTime += double(dt) * StateSpeed(a, nx) / nx.clip.length;
        const bool nfresh = l.nextFresh;
        l.nextFresh = false;
        if (!anim::FireEvents(nx.clip, go, nprev * nx.clip.length, l.nextTime * nx.clip.length, nfresh, alive))
            return false;
        // An event of the target state may also have called Play, which cancels the blend;
        // advancing it would then move the layer to state -1.
        if (keep != a.rt_ || l.next < 0) return true;
        l.blend += dt;
        // The small tolerance absorbs rounding in the summed steps, which could otherwise cost the
        // blend one extra step.
        if (l.blend >= l.blendDuration - 1e-6f) {
            l.state = l.next;
            // The target keeps the time it gathered during the blend, so it plays on without a
            // jump when it becomes the current state.
            l.time = l.nextTime;
            l.next = -1;
        }
        return true;
    }
    // Pass 0 tests only the transitions from Any State (`from` is negative), pass 1 those of the
    // current state. Within a pass file order decides, and at most one transition starts per step.
    for (int pass = 0; pass < 2; ++pass) {
        for (const AnimatorTransition& t : d.transitions) {
            const bool any = t.from < 0;
            if ((pass == 0) != any || (!any && t.from != l.state)) continue;
            // Without this an Any State transition whose condition stays true would restart its
            // own target again and again.
            if (any && !t.canTransitionToSelf && t.to == l.state) continue;
            // The exit time is measured on the state that was playing in this step, also for
            // transitions from Any State.
            if (t.hasExitTime && !ExitReached(t, cur, prev, l.time)) continue;
            if (!Holds(a, t)) continue;
            Start(a, li, t);
            return true;
        }
    }
    return true;
}

// Collects the curve values of all layers, then copies them into float parameters of the same
// name. Because this runs after StepLayer, transitions see a curve's value one step later.
void AnimatorAccess::Curves(Animator& a) {
    auto& curves = a.rt_->curves;
    // Starting empty makes a curve vanish once no playing state has it.
    curves.clear();
    for (size_t li = 0; li < a.ctrl_->layers.size(); ++li) {
        const AnimatorLayer& d = a.ctrl_->layers[li];
        const Rt::Layer& l = a.rt_->layers[li];
        const float w = l.weight();
        // Within a layer the two states of a blend mix; a later layer replaces a name outright.
        std::map<std::string, float, std::less<>> layer;
        auto add = [&](const AnimatorState& s, double time, float weight) {
            const float t = anim::ClipTime(s.clip, time);
            // A curve missing on one side counts as 0 there. A value of 10 in the current state
            // only, at blend weight 0.25, becomes 10 * 0.75 = 7.5 and fades out as the blend goes
            // on.
            for (const auto& [name, curve] : s.clip.curves) layer[name] += curve.Evaluate(t) * weight;
        };
        add(d.states[size_t(l.state)], l.time, 1 - w);
        if (l.next >= 0) add(d.states[size_t(l.next)], l.nextTime, w);
        for (auto& [name, v] : layer) curves[name] = v;
    }
    for (const auto& [name, v] : curves) {
        int i = a.ctrl_->FindParameter(name);
        // Only float parameters are fed; a curve that shares its name with another type is left
        // readable through GetCurveValue.
        if (i >= 0 && a.ctrl_->parameters[size_t(i)].type == AnimatorParameterType::Float) a.rt_->params[size_t(i)].f = v;
    }
}

void AnimatorAccess::Tracks(Animator& a) {
    for (size_t li = 0; li < a.ctrl_->layers.size(); ++li) {
        const AnimatorLayer& d = a.ctrl_->layers[li];
        const Rt::Layer& l = a.rt_->layers[li];
        const AnimatorState& cur = d.states[size_t(l.state)];
        // The current state is written at full weight first and the target is then mixed into what
        // was just written, so the order matters. With x = 0 and x = 4 at weight 0.25 the result
        // is 1. Later layers write over earlier ones.
        anim::ApplyTracks(cur.clip, a.transform(), anim::ClipTime(cur.clip, l.time), 1);
        if (l.next >= 0) {
            const AnimatorState& nx = d.states[size_t(l.next)];
            anim::ApplyTracks(nx.clip, a.transform(), anim::ClipTime(nx.clip, l.nextTime), l.weight());
        }
    }
}

// Works out the move of this step from layer 0 alone, publishes it, and either lets components
// apply it or adds it to the position itself.
bool AnimatorAccess::Move(Animator& a, float dt, const std::function<bool()>& alive) {
    const AnimatorLayer& d = a.ctrl_->layers[0];
    const Rt::Layer& l = a.rt_->layers[0];
    const float w = l.weight();
    const AnimatorState& cur = d.states[size_t(l.state)];
    // rootMotion acts as a velocity in the animator's local space. Walking at z = 2 and blending
    // to running at z = 6 with weight 0.25 gives 1.5 + 1.5 = 3, and a dt of 0.02 makes that a move
    // of 0.06.
    Vector3 local = cur.rootMotion * (StateSpeed(a, cur) * (1 - w));
    if (l.next >= 0) {
        const AnimatorState& nx = d.states[size_t(l.next)];
        local += nx.rootMotion * (StateSpeed(a, nx) * w);
    }
    // Turned into world space and stored before the callbacks, so that OnAnimatorMove finds this
    // step's move and not the last one.
    a.deltaPosition_ = a.transform().rotation() * (local * dt);
    a.deltaRotation_ = Quaternion::identity();
    bool handled = false;
    for (IAnimatorMove* m : a.GetComponents<IAnimatorMove>()) {
        // The interface does not tell whether its object is enabled, so the cast goes across to
        // Component; a disabled handler does not count.
        auto* c = dynamic_cast<Component*>(m);
        if (!c || !c->isActiveAndEnabled()) continue;
        // One active handler takes over the move completely. applyRootMotion is then ignored, even
        // if the handler does nothing.
        handled = true;
        m->OnAnimatorMove();
        if (!alive()) return false;
    }
    if (!handled && a.applyRootMotion && a.deltaPosition_.sqrMagnitude() > 0)
        a.transform().SetPosition(a.transform().position() + a.deltaPosition_);
    return true;
}

// Computes a pose per state, blends the states within each layer, then stacks the layers and
// writes the result to the bones. It overwrites local rotation and position of every bone, so it
// has to run before IKPass.
void AnimatorAccess::PoseRig(Animator& a) {
    HumanoidRig* rig = Rig(a);
    // The loop at the end uses each bone without a null check, which is why a complete rig is
    // required here.
    if (!a.rt_->posed || !rig || !rig->complete()) return;
    anim::Pose pose;
    auto stateInput = [&](const AnimatorState& s, double time) {
        anim::PoseInput in;
        in.normalizedTime = time;
        // The phase stays in one cycle: a time of 2.3 gives 0.3 for a looping state and 1 for one
        // that does not loop. The unwrapped time is passed along beside it.
        in.phase = s.clip.loop ? float(time - std::floor(time)) : float(std::clamp(time, 0.0, 1.0));
        auto param = [&](const std::string& n) {
            int i = n.empty() ? -1 : a.ctrl_->FindParameter(n);
            return i >= 0 ? a.rt_->params[size_t(i)].f : 0.0f;
        };
        in.x = param(s.blendX);
        in.y = param(s.blendY);
        return in;
    };
    auto statePose = [&](const AnimatorState& s, double time, anim::Pose& out) {
        // A state without a pose yields the default Pose, so `out` never carries over values from
        // an earlier state.
        out = anim::Pose();
        if (!s.pose.empty()) anim::ProceduralPose(s.pose, stateInput(s, time), out);
    };
    for (size_t li = 0; li < a.ctrl_->layers.size(); ++li) {
        const AnimatorLayer& d = a.ctrl_->layers[li];
        const Rt::Layer& l = a.rt_->layers[li];
        anim::Pose layerPose, nextPose;
        statePose(d.states[size_t(l.state)], l.time, layerPose);
        if (l.next >= 0) {
            statePose(d.states[size_t(l.next)], l.nextTime, nextPose);
            anim::BlendPose(layerPose, nextPose, l.weight(), false);
        }
        // The lowest layer is taken whole, without its weight. Layers above mix in by their weight
        // and, if marked so, only on the upper body.
        if (li == 0) pose = layerPose;
        else anim::BlendPose(pose, layerPose, d.weight, d.upperBodyOnly);
    }
    // The hip offset grows with the body: a rig of height 0.9 gets half of it, since 0.9 / 1.8 =
    // 0.5. A height of 0 or below leaves it unscaled.
    const float scale = rig->height > 0 ? rig->height / 1.8f : 1.0f;
    for (int b = 0; b < anim::kBones; ++b) {
        auto bone = HumanBodyBones(b);
        Transform* t = rig->bone(bone);
        // The pose is a turn relative to the bone's rest rotation, so an identity in the pose puts
        // the bone back to rest.
        t->SetLocalRotation(rig->restRotation(bone) * pose.rotation[size_t(b)]);
        // Every bone keeps its rest offset from its parent: a ragdoll's joints stretch them, and
        // a recycled soldier would otherwise carry that slack into its next life, growing with
        // every death until its joints tear the bodies apart.
        t->SetLocalPosition(bone == HumanBodyBones::Hips ? rig->restPosition(bone) + pose.hipsOffset * scale
                                                         : rig->restPosition(bone));
    }
}

// First lets components set goals, then solves them on the posed bones. Callbacks of all IK layers
// run before any solving and write to the same goals, so for one goal the last writer wins.
bool AnimatorAccess::IKPass(Animator& a, const std::function<bool()>& alive) {
    for (size_t li = 0; li < a.ctrl_->layers.size(); ++li) {
        if (!a.ctrl_->layers[li].ikPass) continue;
        for (IAnimatorIK* ik : a.GetComponents<IAnimatorIK>()) {
            auto* c = dynamic_cast<Component*>(ik);
            if (!c || !c->isActiveAndEnabled()) continue;
            ik->OnAnimatorIK(int(li));
            if (!alive()) return false;
        }
    }
    // Fetched only after the callbacks, because one of them may have reset the animator and
    // replaced the runtime.
    Rt& rt = *a.rt_;
    HumanoidRig* rig = Rig(a);
    if (rig && rig->complete()) {
        using B = HumanBodyBones;
        // One limb from the body outward, with the sign of its bend direction. The rows below are
        // indexed together with rt.goals, so their order must follow the numeric values of
        // AvatarIKGoal.
        struct Chain { B root, mid, end; float bend; };
        // Knees bend forward, elbows backward.
        const Chain chains[4] = {{B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot, 1},
                                 {B::RightUpperLeg, B::RightLowerLeg, B::RightFoot, 1},
                                 {B::LeftUpperArm, B::LeftLowerArm, B::LeftHand, -1},
                                 {B::RightUpperArm, B::RightLowerArm, B::RightHand, -1}};
        const Vector3 forward = a.transform().forward();
        for (int g = 0; g < 4; ++g) {
            Rt::Goal& goal = rt.goals[g];
            Transform* end = rig->bone(chains[g].end);
            if (goal.positionWeight > 0) {
                // A partial weight moves the target and not the solved joints: at 0.5 the limb
                // reaches for the point halfway between its animated end and the goal.
                Vector3 target = Vector3::Lerp(end->position(), goal.position, goal.positionWeight);
                anim::SolveTwoBone(*rig->bone(chains[g].root), *rig->bone(chains[g].mid), *end, target,
                                   forward * (0.1f * chains[g].bend));
            }
            // Comes after the position, because solving the limb turns the parents of the end bone
            // and would carry a rotation set earlier along with it.
            if (goal.rotationWeight > 0)
                end->SetRotation(Quaternion::Slerp(end->rotation(), goal.rotation, goal.rotationWeight));
        }
        if (rt.lookWeight > 0) {
            // The clamp weight narrows the allowed turn: 0 gives 180 degrees, 0.5 gives 90, and 1
            // leaves none.
            const float maxAngle = 180 * (1 - rt.clampWeight);
            // Spine and chest each take half of the body share; a look weight of 1 and a body
            // weight of 0.4 give 0.2 to each. Going from spine to head lets each bone start from
            // where its parents have already turned it.
            anim::TurnToward(*rig->bone(B::Spine), rt.lookAt, rt.lookWeight * rt.bodyWeight * 0.5f, maxAngle);
            anim::TurnToward(*rig->bone(B::Chest), rt.lookAt, rt.lookWeight * rt.bodyWeight * 0.5f, maxAngle);
            anim::TurnToward(*rig->bone(B::Head), rt.lookAt, rt.lookWeight * rt.headWeight, maxAngle);
        }
    }
    // Done even without a rig, so that goals set in this step cannot take effect in a later one.
    for (Rt::Goal& g : rt.goals) g.positionWeight = g.rotationWeight = 0;
    rt.lookWeight = 0;
    return true;
}

// One full update. Every layer steps first, so curves, tracks, move and pose all read the same
// settled states. The rig comes after the move and IK last, since it corrects bones the pose has
// just written.
void AnimatorAccess::Step(Animator& a, float dt) {
    a.EnsureController();
    if (!a.ctrl_ || !a.rt_) return;
    // A negative animator speed counts as 0 and so pauses the animator; it does not play backward.
    dt *= std::max(0.0f, a.speed);
    // Callbacks may destroy the animator. The check captures a handle and not `a`, so it can still
    // be asked afterwards.
    Ref<Animator> self(&a);
    auto alive = [self] { return self && self->isActiveAndEnabled(); };
    for (int li = 0; li < int(a.ctrl_->layers.size()); ++li)
        if (!StepLayer(a, li, dt, alive)) return;
    Curves(a);
    Tracks(a);
    // Asked again here because a track may have switched off the animator's own object.
    if (!alive() || !Move(a, dt, alive)) return;
    PoseRig(a);
    IKPass(a, alive);
}

// Runs the same full step on demand, callbacks included. With dt 0 no time passes, yet events at
// the start of a fresh state fire, transitions are tested and the pose is applied.
void Animator::Evaluate(float dt) { AnimatorAccess::Step(*this, dt); }

REGISTER_COMPONENT(Animator, Fields(controller, speed, applyRootMotion, unscaledTime, keepStateOnDisable));

}  // namespace bw
