// The animation system and the Animation clip player.
#include "engine/animation/internal.h"
#include "platform/loop.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace anim {
// Advances animators and clip players once per frame. Components enter a shared list when enabled
// (Animation does so in OnEnable and leaves in OnDisable), and OnAnimation evaluates the animators
// first, then the players. Play only records the clip name and resets the clock; the pose changes
// when Evaluate next runs, which moves the time, applies the tracks and fires the events last.
std::vector<Ref<Animator>>& Animators() {
    static std::vector<Ref<Animator>> list;
    return list;
}
std::vector<Ref<Animation>>& Players() {
    static std::vector<Ref<Animation>> list;
    return list;
}
}  // namespace anim

namespace {
// Drops references whose object is gone; the order of the rest is kept.
template <class T> void Compact(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}
}  // namespace

void AnimationSystem::OnAnimation() {
    evaluated_ = 0;
    // Events may enable or disable others: walk a copy, skip what is no longer running.
    std::vector<Ref<Animator>> animators = anim::Animators();
    for (const Ref<Animator>& r : animators) {
        Animator* a = r.get();
        if (!a || !a->isActiveAndEnabled()) continue;
        a->Evaluate(a->unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
        evaluated_++;
    }
    std::vector<Ref<Animation>> players = anim::Players();
    for (const Ref<Animation>& r : players)
        if (Animation* p = r.get(); p && p->isActiveAndEnabled()) p->Evaluate(Time::deltaTime());
    // The loops above walked copies, so the shared lists can be shrunk here without upsetting an
    // iteration.
    Compact(anim::Animators());
    Compact(anim::Players());
}

void InstallAnimation(Engine& engine) { engine.AddSystem<AnimationSystem>(); }

// ---- Animation ----

const AnimationClipData* Animation::Resolve(std::string_view name) {
    // The set is loaded again only when the path changes. A failed load also counts as loaded, so
    // its error is logged once per path and not on each frame.
    if (clips != loadedPath_) {
        loadedPath_ = clips;
        set_ = nullptr;
        if (!clips.empty()) {
            std::string error;
            set_ = AnimationClipSet::Load(clips, &error);
            if (!set_) Log::Error("Animation on '" + gameObject().name() + "': " + error);
        }
    }
    return set_ ? set_->Find(name) : nullptr;
}

bool Animation::Play() { return Play(clip); }

bool Animation::Play(std::string_view name) {
    const AnimationClipData* c = Resolve(name);
    if (!c) {
        if (set_) Log::Warning("Animation on '" + gameObject().name() + "': no clip '" + std::string(name) + "' in " + clips);
        return false;
    }
    current_ = std::string(name);
    time_ = 0;
    playing_ = true;
    fresh_ = true;
    return true;
}

void Animation::Stop() { playing_ = false; }

void Animation::Evaluate(float dt) {
    if (!playing_) return;
    // Resolved again on each frame because `clips` may have changed since Play; if the name is no
    // longer found, playback stops.
    const AnimationClipData* c = Resolve(current_);
    if (!c) {
        playing_ = false;
        return;
    }
    const double from = time_;
    double to = from + double(dt) * speed;
    const bool ends = !c->loop && to >= c->length;
    if (ends) to = c->length;
    // The pose uses the wrapped time while the events get the unwrapped span. In a looping clip of
    // length 1 going from 0.9 to 1.1, the pose is taken at 0.1 and FireEvents is given 0.9 to 1.1.
    anim::ApplyTracks(*c, transform(), c->loop ? float(std::fmod(to, double(c->length))) : float(to), 1);
    const bool fresh = fresh_;
    fresh_ = false;
    time_ = c->loop ? float(std::fmod(to, double(c->length))) : float(to);
    // All playback state is written before the events fire, so a handler that calls Play or Stop
    // is not overwritten afterwards.
    if (ends) playing_ = false;
    Ref<Animation> self(this);
    anim::FireEvents(*c, gameObject(), from, to, fresh, [self] { return self && self->isActiveAndEnabled(); });
}

void Animation::OnEnable() {
    anim::Players().push_back(Ref<Animation>(this));
    if (playAutomatically && !clip.empty()) Play();
}

void Animation::OnDisable() {
    auto& list = anim::Players();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Animation>& r) { return !r || r.get() == this; }),
               list.end());
    playing_ = false;
}

REGISTER_COMPONENT(Animation, Fields(clips, clip, playAutomatically, speed), Operations(Stop));

}  // namespace bw
