// CPU particle systems: emission (rate and bursts), simulation and their renderer.
#include "engine/render/registry.h"
#include "platform/loop.h"

#include <algorithm>

namespace bw {

// Runs particle systems on the CPU and gives their renderer what it needs to cull and draw them.
// Play resets the cycle clock, emission debt and burst index; LateUpdate then calls Simulate,
// which ages and moves live particles first and emits new ones after. Rate, bursts and Emit all
// spawn through SpawnOne, where the maxParticles cap sits. Random draws come from one generator
// state per system, so the order of draws decides the result. The renderer keeps no particle state
// and reads the system on the same object.
REGISTER_RECORD(ParticleBurst, Fields(time, count));

namespace {

uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Keeping the top 24 bits lets a float hold the value exactly, so the result cannot round up to 1.
float Unit(uint64_t& state) { return float(SplitMix(state) >> 40) / float(1ull << 24); }  // [0, 1)

uint64_t& CreationCounter() {
    static uint64_t n = 0;
    return n;
}

template <class F> void ForSystems(ParticleSystem& root, bool withChildren, F f) {
    if (!withChildren) {
        f(root);
        return;
    }
    for (ParticleSystem* p : root.GetComponentsInChildren<ParticleSystem>(true)) f(*p);
}

}  // namespace

void ParticleSystem::Awake() {
    // The cast through uint32_t keeps a negative seed from sign-extending. With seed 0 the
    // creation counter gives each system its own sequence.
    rng_ = randomSeed != 0 ? uint64_t(uint32_t(randomSeed)) : 0x5DEECE66Dull + ++CreationCounter();
    if (!GetComponent<ParticleSystemRenderer>()) gameObject().AddComponent<ParticleSystemRenderer>();
}

void ParticleSystem::OnEnable() {
    if (!playOnAwake) return;
    // Every activation starts afresh, so pooled effects replay from the beginning.
    particles_.clear();
    // Play resumes a paused system and ignores a playing one, so the state must be Stopped here
    // for it to reset the clock and bursts.
    state_ = State::Stopped;
    Play(false);
}

// Resuming from Paused keeps the clock, debt and burst position; starting from Stopped resets them
// but leaves particles that are still alive. Simulate walks the bursts with a single index, so
// they must be in time order.
void ParticleSystem::Play(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& p) {
        if (p.state_ == State::Paused) {
            p.state_ = State::Playing;
            return;
        }
        if (p.state_ == State::Playing) return;
        p.state_ = State::Playing;
        p.emitting_ = true;
        p.time_ = 0;
        p.delayLeft_ = std::max(p.startDelay, 0.0f);
        p.emitDebt_ = 0;
        p.nextBurst_ = 0;
        std::stable_sort(p.bursts.begin(), p.bursts.end(),
                         [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& p) {
        if (p.state_ == State::Playing) p.state_ = State::Paused;
    });
}

// Without clear, living particles stay and age out, since Simulate moves them before it looks at
// the state.
void ParticleSystem::Stop(bool withChildren, bool clear) {
    ForSystems(*this, withChildren, [clear](ParticleSystem& p) {
        p.state_ = State::Stopped;
        p.emitting_ = false;
        if (clear) p.particles_.clear();
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForSystems(*this, withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

// Works in every state, even stopped or paused; a count of zero or less spawns nothing.
void ParticleSystem::Emit(int n) {
    for (int i = 0; i < n; ++i) SpawnOne();
}

bool ParticleSystem::isEmitting() const { return state_ == State::Playing && emitting_; }

void ParticleSystem::LateUpdate() {
    if (state_ == State::Paused) return;
    Simulate(Time::deltaTime());
}

void ParticleSystem::SpawnOne() {
    if (int(particles_.size()) >= std::max(maxParticles, 0)) return;
    Vector3 pos, dir;
    if (shape == ParticleShape::Sphere) {
        // Uniform direction, uniform position in the ball along it.
        float z = Unit(rng_) * 2 - 1, a = Unit(rng_) * 2 * Mathf::PI;
        float r = Mathf::Sqrt(std::max(0.0f, 1 - z * z));
        dir = {r * Mathf::Cos(a), r * Mathf::Sin(a), z};
        // The cube root evens out density by volume: a draw of 0.125 lands at half the radius,
        // which encloses an eighth of the ball.
        pos = dir * (shapeRadius * std::cbrt(Unit(rng_)));
    } else {
        // A disc of shapeRadius across +Z; directions open toward the rim up to shapeAngle.
        float u = Mathf::Sqrt(Unit(rng_)), a = Unit(rng_) * 2 * Mathf::PI;
        float c = Mathf::Cos(a), s = Mathf::Sin(a);
        pos = Vector3{c, s, 0} * (u * shapeRadius);
        // The clamp to 89 degrees keeps the tangent finite. With shapeAngle 45, a particle halfway
        // to the rim (u = 0.5) gets spread 0.5, a tilt of about 27 degrees.
        float spread = Mathf::Tan(Mathf::Clamp(shapeAngle, 0.0f, 89.0f) * Mathf::Deg2Rad) * u;
        dir = Vector3{c * spread, s * spread, 1}.normalized();
    }
    // Variation only lowers the value: speed 10 with variation 0.2 gives more than 8 and up to 10.
    float speed = startSpeed * (1 - Mathf::Clamp01(startSpeedVariation) * Unit(rng_));
    float size = startSize * (1 - Mathf::Clamp01(startSizeVariation) * Unit(rng_));
    // The lifetime floor keeps age / lifetime in ColorOf and SizeOf from dividing by zero.
    Particle p{pos, dir * speed, 0, std::max(startLifetime, 1e-4f), size};
    // World particles are converted once, at birth, so moving the emitter later does not drag them
    // along.
    if (simulationSpace == ParticleSpace::World) {
        p.position = transform().TransformPoint(pos);
        p.velocity = transform().TransformDirection(dir) * speed;
    }
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    // Age and move what is alive.
    Vector3 gravity{0, -9.81f * gravityModifier, 0};
    // Local particles are stored in the emitter's frame, so world-down is turned into it at each
    // step and they keep falling down as the emitter rotates.
    if (simulationSpace == ParticleSpace::Local) gravity = transform().InverseTransformDirection(gravity);
    size_t kept = 0;
    for (Particle& p : particles_) {
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        // Survivors are packed toward the front in their old order; kept never passes the read
        // position, so nothing unread is overwritten.
        particles_[kept++] = p;
    }
    particles_.resize(kept);
    if (state_ != State::Playing) return;
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        // Time left after the delay goes to emission: 0.1 s of delay and a dt of 0.25 leave 0.15 s
        // to emit in.
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    float length = std::max(duration, 1e-3f);
    while (emitting_ && dt > 0) {
        // One cycle segment at a time, so bursts and the loop wrap land where they belong.
        float step = std::min(dt, length - time_);
        float end = time_ + step;
        while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= end) {
            // Bursts with a negative time are stepped over without firing, so they do not block
            // later ones.
            if (bursts[nextBurst_].time >= 0) Emit(bursts[nextBurst_].count);
            ++nextBurst_;
        }
        // Fractions carry over between steps: rate 10 at 0.016 s adds 0.16, so the seventh step
        // reaches 1.12, emits one and keeps 0.12. Whole particles are deducted even when the cap
        // refuses them, so no backlog builds up.
        emitDebt_ += std::max(rateOverTime, 0.0f) * step;
        int n = int(emitDebt_);
        emitDebt_ -= float(n);
        Emit(n);
        time_ = end;
        dt -= step;
        if (time_ >= length - 1e-6f) {
            if (loop) {
                time_ = 0;
                nextBurst_ = 0;
            } else {
                time_ = length;
                emitting_ = false;
            }
        }
        if (step <= 0) break;
    }
    // A finished system stays Playing until its last particle has died; isEmitting turns false
    // earlier.
    if (!emitting_ && particles_.empty()) state_ = State::Stopped;
}

Color ParticleSystem::ColorOf(const Particle& p) const {
    return Color::Lerp(startColor, endColor, p.age / p.lifetime);
}

// endSize is a factor on the birth size: size 2 with endSize 0.5 is 1.5 at half the lifetime.
float ParticleSystem::SizeOf(const Particle& p) const {
    return p.size * Mathf::Lerp(1, endSize, p.age / p.lifetime);
}

REGISTER_COMPONENT(ParticleSystem,
                   Fields(duration, loop, playOnAwake, startDelay, startLifetime, startSpeed, startSpeedVariation,
                          startSize, startSizeVariation, endSize, startColor, endColor, gravityModifier, rateOverTime,
                          bursts, shape, shapeAngle, shapeRadius, maxParticles, simulationSpace, randomSeed),
                   Operations(Emit));

// ---------------------------------------------------------------------------------------

ParticleSystem* ParticleSystemRenderer::system() const { return GetComponent<ParticleSystem>(); }

bool ParticleSystemRenderer::hasGeometry() const {
    ParticleSystem* ps = system();
    return ps && ps->particleCount() > 0;
}

Bounds ParticleSystemRenderer::bounds() const {
    ParticleSystem* ps = system();
    Vector3 origin = transform().position();
    if (!ps || ps->particles().empty()) return {origin, Vector3::zero()};
    bool local = ps->simulationSpace == ParticleSpace::Local;
    const Matrix4x4& m = transform().localToWorldMatrix();
    Vector3 first = local ? m.MultiplyPoint3x4(ps->particles()[0].position) : ps->particles()[0].position;
    // Starting from the first particle keeps the emitter's own position out of the box when its
    // particles have moved away.
    Bounds b{first, Vector3::zero()};
    float biggest = 0;
    for (const auto& p : ps->particles()) {
        b.Encapsulate(local ? m.MultiplyPoint3x4(p.position) : p.position);
        biggest = std::max(biggest, ps->SizeOf(p));
    }
    // The box so far holds only particle centres; the largest current size adds room for their
    // extent.
    b.Expand(biggest);
    return b;
}

// Used when the renderer lists no materials. The fixed name makes Materials::Shared hand the same
// object to every such renderer.
Material ParticleSystemRenderer::DefaultMaterial() const {
    Material m;
    m.name = "Default-Particle";
    m.texture = "soft";
    m.lit = false;
    m.transparent = true;
    return m;
}

}  // namespace bw
