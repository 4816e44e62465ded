// TrailRenderer: points recorded behind a moving object, expiring after `time`.
#include "engine/render/registry.h"
#include "platform/loop.h"

#include <algorithm>

namespace bw {

void TrailRenderer::Awake() {
    Renderer::Awake();
    castShadows = false;
}

void TrailRenderer::OnEnable() {
    Renderer::OnEnable();
    // A pooled object must not draw a streak from where it was last used.
    points_.clear();
    hadPoints_ = false;
    hasLastHead_ = false;
}

void TrailRenderer::LateUpdate() {
    age_ += Time::deltaTime();
    float life = std::max(time, 0.0f);
    auto old = std::find_if(points_.begin(), points_.end(), [&](const Point& p) { return age_ - p.time < life; });
    points_.erase(points_.begin(), old);
    Vector3 head = transform().position();
    bool moved = !hasLastHead_ || !(head == lastHead_);
    hasLastHead_ = true;
    lastHead_ = head;
    if (emitting) {
        // A trail standing still grows no new points, so it empties and stays empty.
        bool add = points_.empty() ? moved : (head - points_.back().position).magnitude() >= minVertexDistance;
        if (add) points_.push_back({head, age_});
    }
    if (!points_.empty()) hadPoints_ = true;
    if (autodestruct && hadPoints_ && points_.empty()) Destroy(&gameObject());
}

Bounds TrailRenderer::bounds() const {
    if (points_.empty()) return {transform().position(), Vector3::zero()};
    Bounds b{points_[0].position, Vector3::zero()};
    for (const Point& p : points_) b.Encapsulate(p.position);
    b.Encapsulate(transform().position());
    b.Expand(std::max(startWidth, endWidth));
    return b;
}

}  // namespace bw
