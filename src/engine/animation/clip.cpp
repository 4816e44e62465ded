// Sampling clips: property tracks, events and the clip time of a normalised time.
#include "engine/animation/internal.h"

#include <algorithm>
#include <cmath>

namespace bw::anim {

// Converts cycles to seconds. In a clip of 2 s a time of 1.25 becomes 0.5 when looping and 2 when
// not. A looping clip at exactly 1 is back at 0.
float ClipTime(const AnimationClipData& clip, double normalizedTime) {
    double n = clip.loop ? normalizedTime - std::floor(normalizedTime) : std::clamp(normalizedTime, 0.0, 1.0);
    return float(n * clip.length);
}

// Sends the events after `from` up to and including `to`, in seconds. Leaving out the start keeps
// an event on the border of two steps from firing twice; inclusiveStart is for the first step of a
// state.
bool FireEvents(const AnimationClipData& clip, GameObject& target, double from, double to, bool inclusiveStart,
                const std::function<bool()>& alive) {
    // Backward play fires nothing. A step of no length fires only for a fresh start.
    if (clip.events.empty() || to < from || (to == from && !inclusiveStart)) return true;
    const double len = clip.length;
    // Cycles the range touches: one for a clip that does not loop (its events lie within it).
    const double firstCycle = clip.loop ? std::floor(from / len) : 0;
    const double lastCycle = clip.loop ? std::floor(to / len) : 0;
    // One long step can cover several cycles. With length 1 and an event at 0.2, going from 0.9 to
    // 2.3 sends it at 1.2 and at 2.2.
    for (double cycle = firstCycle; cycle <= lastCycle; ++cycle) {
        for (const AnimationEventData& e : clip.events) {
            const double at = cycle * len + e.time;
            const bool after = inclusiveStart ? at >= from : at > from;
            if (!after || at > to) continue;
            target.SendMessage(e.function, e.argument);
            // The receiver may have destroyed the animator, so this is checked after each message.
            if (!alive()) return false;
        }
    }
    return true;
}

Vector3 SampleTrack(const AnimationTrack& track, float time) {
    const auto& t = track.times;
    if (t.empty()) return {0, 0, 0};
    if (time <= t.front()) return track.values.front();
    if (time >= t.back()) return track.values.back();
    // The two range checks above guarantee a key on both sides, so `i` and `i - 1` are valid.
    size_t i = size_t(std::upper_bound(t.begin(), t.end(), time) - t.begin());
    if (track.property == AnimationTrack::Property::Active) return track.values[i - 1];  // steps, no blend
    float span = t[i] - t[i - 1];
    float u = span > 0 ? (time - t[i - 1]) / span : 1;
    return Vector3::LerpUnclamped(track.values[i - 1], track.values[i], u);
}

Transform* TrackTarget(Transform& root, const std::string& path) {
    return path.empty() ? &root : root.Find(path);
}

Vector3 ReadProperty(Transform& t, AnimationTrack::Property p) {
    switch (p) {
        case AnimationTrack::Property::LocalPosition: return t.localPosition();
        case AnimationTrack::Property::LocalScale: return t.localScale();
        case AnimationTrack::Property::LocalEulerAngles: return t.localEulerAngles();
        case AnimationTrack::Property::Active: return {t.gameObject().activeSelf() ? 1.0f : 0.0f, 0, 0};
    }
    return {0, 0, 0};
}

void WriteProperty(Transform& t, AnimationTrack::Property p, const Vector3& v) {
    switch (p) {
        case AnimationTrack::Property::LocalPosition: t.SetLocalPosition(v); break;
        case AnimationTrack::Property::LocalScale: t.SetLocalScale(v); break;
        case AnimationTrack::Property::LocalEulerAngles: t.SetLocalEulerAngles(v); break;
        case AnimationTrack::Property::Active: {
            bool on = v.x > 0.5f;
            // Written only on a change, so an unchanged track does not call SetActive each step.
            if (t.gameObject().activeSelf() != on) t.gameObject().SetActive(on);
            break;
        }
    }
}

// Mixes the clip over whatever the transforms hold now; tracks whose target is not found are
// skipped.
void ApplyTracks(const AnimationClipData& clip, Transform& root, float time, float weight) {
    for (const AnimationTrack& track : clip.tracks) {
        Transform* t = TrackTarget(root, track.path);
        if (!t) continue;
        Vector3 v = SampleTrack(track, time);
        if (track.property == AnimationTrack::Property::Active) {
            // On and off cannot be mixed, so the incoming clip decides from half the blend onward.
            if (weight >= 0.5f) WriteProperty(*t, track.property, v);
        } else if (track.property == AnimationTrack::Property::LocalEulerAngles && weight < 1) {
            // Blending as rotations takes the short way: from 350 to 10 degrees is 20, where
            // mixing the angles would swing through 180.
            Quaternion from = t->localRotation();
            t->SetLocalRotation(Quaternion::Slerp(from, Quaternion::Euler(v), weight));
        } else {
            WriteProperty(*t, track.property, weight >= 1 ? v : Vector3::Lerp(ReadProperty(*t, track.property), v, weight));
        }
    }
}

}  // namespace bw::anim
