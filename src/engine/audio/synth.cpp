// Clip synthesis. Settings (one JSON object per clip):
//   rate (Hz, 22050), length (s), seed (a whole number, 0..4294967295), peak (normalised peak,
//   0..1, 0.9), loop (bool),
//   crossfade (s, loops only: the tail is faded into the head so the loop point is seamless),
//   layers: [{ wave: noise|brown|sine|square|saw|triangle, frequency, frequencyEnd (exponential
//   sweep over the layer), start, length (s, default to the clip's end), gain,
//   envelope {attack, hold, decay, sustain, shape: exp|linear},
//   filter {type: lowpass|highpass|bandpass, cutoff, cutoffEnd, q},
//   tremolo {rate, depth}, vibrato {rate, depth} }]
#include "engine/audio/synth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bw::synth {
namespace {

using nlohmann::json;
// Turns a JSON description into a mono clip. Render checks the clip's own settings, has ParseLayer
// check each layer, and only then lets RenderLayer add the layers one after another into a shared
// buffer of doubles. Each sample passes from oscillator to filter to envelope and tremolo. For
// loops, a tail rendered past the end is faded into the head before the whole is scaled to the
// wanted peak. The first bad setting ends the work with a null clip and a message.
constexpr double kTwoPi = 6.283185307179586;

enum class Wave { Noise, Brown, Sine, Square, Saw, Triangle };
enum class FilterType { None, LowPass, HighPass, BandPass };

struct Envelope {
    // The huge default decay means no decay at all: unless one is given, the level stays at 1
    // after the attack and hold.
    double attack = 0.001, hold = 0, decay = 1e9, sustain = 0;
    bool exponential = true;
    // Takes seconds since the layer began and peels off each stage in turn, so `t` is relative to
    // the stage being tested.
    double At(double t) const {
        if (t < attack) return attack > 0 ? t / attack : 1;
        t -= attack;
        if (t < hold) return 1;
        t -= hold;
        if (decay >= 1e8) return 1;
        // The constant is ln 1000, so the part above the sustain level shrinks to a thousandth
        // after `decay` seconds. It keeps falling towards `sustain` without quite reaching it.
        if (exponential) return sustain + (1 - sustain) * std::exp(-6.9077553 * t / decay);  // -60 dB at `decay`
        // With sustain 0.5 and decay 0.2, the level at 0.1 s is 1 - 0.5 * 0.1 / 0.2 = 0.75.
        return t >= decay ? sustain : 1 - (1 - sustain) * t / decay;
    }
};

struct Layer {
    Wave wave = Wave::Sine;
    // A negative or zero `frequencyEnd`, `length` or `cutoffEnd` means not set; RenderLayer then
    // uses the start value, or the rest of the clip.
    double frequency = 440, frequencyEnd = -1;
    double start = 0, length = -1, gain = 1;
    Envelope envelope;
    FilterType filter = FilterType::None;
    double cutoff = 1000, cutoffEnd = -1, q = 0.707;
    double tremoloRate = 0, tremoloDepth = 0, vibratoRate = 0, vibratoDepth = 0;
};

// 32-bit xorshift: fixed across platforms and independent of any other generator.
struct Noise {
    uint32_t s;
    // Xorshift never leaves zero, so a zero seed is swapped for a fixed non-zero one.
    explicit Noise(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    double Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Maps the 32-bit state to the range from -1 up to just below 1.
        return double(s) / 2147483648.0 - 1.0;
    }
};

// RBJ biquad, coefficients refreshed while the cutoff sweeps.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void Set(FilterType type, double rate, double cutoff, double q) {
        // Keeps the cutoff below half the sample rate, where the filter formulas stop being valid.
        // At 22050 Hz the highest cutoff is 9922.5 Hz.
        cutoff = std::clamp(cutoff, 10.0, rate * 0.45);
        double w = kTwoPi * cutoff / rate, c = std::cos(w), alpha = std::sin(w) / (2 * std::max(q, 0.05));
        double a0 = 1 + alpha;
        switch (type) {
            case FilterType::LowPass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
            case FilterType::HighPass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
            case FilterType::BandPass: b0 = alpha; b1 = 0; b2 = -alpha; break;
            case FilterType::None: b0 = a0; b1 = b2 = 0; break;
        }
        a1 = -2 * c;
        a2 = 1 - alpha;
        // Run assumes a leading coefficient of 1, so all the others are divided by a0. The sample
        // history is left alone, which lets the cutoff move in mid-sound without restarting the
        // filter.
        b0 /= a0; b1 /= a0; b2 /= a0; a1 /= a0; a2 /= a0;
    }
    double Run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older samples must be moved first, or x2 and y2 would receive the new values.
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
};

// Returns false so that a check can report and leave in one statement; Render discards that value
// and returns null instead.
bool Fail(std::string* error, const std::string& source, const std::string& what) {
    if (error) *error = source + ": " + what;
    return false;
}

// A number field within [lo, hi], left as it is when absent.
bool Number(const json& j, const char* key, double& out, const std::string& where, std::string* error,
            const std::string& source, double lo = -1e300, double hi = 1e300) {
    // Absence is a success, so the default already in `out` stands. `out` is also untouched on
    // failure.
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) return Fail(error, source, where + "'" + key + "' must be a number");
    double value = j[key].get<double>();
    if (!std::isfinite(value)) return Fail(error, source, where + "'" + key + "' must be finite");
    if (value < lo || value > hi) {
        char range[96];
        std::snprintf(range, sizeof range, "%g..%g", lo, hi);
        return Fail(error, source, where + "'" + key + "' must be within " + range);
    }
    out = value;
    return true;
}

// A text field, left as it is when absent.
bool Text(const json& j, const char* key, std::string& out, const std::string& where, std::string* error,
          const std::string& source) {
    if (!j.contains(key)) return true;
    if (!j[key].is_string()) return Fail(error, source, where + "'" + key + "' must be a text");
    out = j[key].get<std::string>();
    return true;
}

bool Flag(const json& j, const char* key, bool& out, std::string* error, const std::string& source) {
    if (!j.contains(key)) return true;
    if (!j[key].is_boolean()) return Fail(error, source, std::string("'") + key + "' must be true or false");
    out = j[key].get<bool>();
    return true;
}

// Times are at most this long (seconds), frequencies at most this high (Hz).
constexpr double kMaxSeconds = 30, kMaxHz = 100000;

// Fills in a layer that already holds its defaults and stops at the first bad field. The index
// goes into each message so that the layer can be found in the settings.
bool ParseLayer(const json& j, int index, Layer& l, const std::string& source, std::string* error) {
    std::string where = "layer " + std::to_string(index) + ": ";
    if (!j.is_object()) return Fail(error, source, where + "must be an object");
    static const std::pair<const char*, Wave> waves[] = {{"noise", Wave::Noise}, {"brown", Wave::Brown},
        {"sine", Wave::Sine}, {"square", Wave::Square}, {"saw", Wave::Saw}, {"triangle", Wave::Triangle}};
    std::string wave = "sine";
    if (!Text(j, "wave", wave, where, error, source)) return false;
    auto w = std::find_if(std::begin(waves), std::end(waves), [&](auto& p) { return wave == p.first; });
    if (w == std::end(waves)) return Fail(error, source, where + "unknown wave '" + wave + "'");
    l.wave = w->second;
    if (!Number(j, "frequency", l.frequency, where, error, source, -kMaxHz, kMaxHz) ||
        !Number(j, "frequencyEnd", l.frequencyEnd, where, error, source, -kMaxHz, kMaxHz) ||
        !Number(j, "start", l.start, where, error, source, 0, kMaxSeconds) ||
        !Number(j, "length", l.length, where, error, source, -kMaxSeconds, kMaxSeconds) ||
        !Number(j, "gain", l.gain, where, error, source, -16, 16))
        return false;
    if (j.contains("envelope")) {
        const json& e = j["envelope"];
        if (!e.is_object()) return Fail(error, source, where + "'envelope' must be an object");
        std::string shape = "exp";
        if (!Number(e, "attack", l.envelope.attack, where, error, source, 0, kMaxSeconds) ||
            !Number(e, "hold", l.envelope.hold, where, error, source, 0, kMaxSeconds) ||
            !Number(e, "decay", l.envelope.decay, where, error, source, 0, 1e9) ||
            !Number(e, "sustain", l.envelope.sustain, where, error, source, 0, 1) ||
            !Text(e, "shape", shape, where, error, source))
            return false;
        l.envelope.exponential = shape != "linear";
    } else {
        // With no attack and the default decay, At returns 1 for the whole layer.
        l.envelope.attack = 0;  // no envelope: flat
    }
    if (j.contains("filter")) {
        const json& f = j["filter"];
        if (!f.is_object()) return Fail(error, source, where + "'filter' must be an object");
        std::string type = "lowpass";
        if (!Text(f, "type", type, where, error, source)) return false;
        if (type == "lowpass") l.filter = FilterType::LowPass;
        else if (type == "highpass") l.filter = FilterType::HighPass;
        else if (type == "bandpass") l.filter = FilterType::BandPass;
        else return Fail(error, source, where + "unknown filter '" + type + "'");
        if (!Number(f, "cutoff", l.cutoff, where, error, source, 0, kMaxHz) ||
            !Number(f, "cutoffEnd", l.cutoffEnd, where, error, source, -kMaxHz, kMaxHz) ||
            !Number(f, "q", l.q, where, error, source, 0, 100))
            return false;
        // The range above admits 0, but the cutoff sweep divides by this value.
        if (l.cutoff <= 0) return Fail(error, source, where + "'cutoff' must be above 0");
    }
    // Both modulators have the same two fields, so one loop parses them through pointers into the
    // layer.
    for (auto [key, rate, depth] : {std::tuple{"tremolo", &l.tremoloRate, &l.tremoloDepth},
                                    std::tuple{"vibrato", &l.vibratoRate, &l.vibratoDepth}}) {
        if (!j.contains(key)) continue;
        const json& m = j[key];
        if (!m.is_object()) return Fail(error, source, where + "'" + key + "' must be an object");
        if (!Number(m, "rate", *rate, where, error, source, 0, kMaxHz) ||
            !Number(m, "depth", *depth, where, error, source, 0, 1))
            return false;
    }
    // The frequency sweep divides by this value, and the range check above admits zero and
    // negatives.
    if (l.frequency <= 0) return Fail(error, source, where + "'frequency' must be above 0");
    return true;
}

// Gives one sample for a phase in [0, 1). The noise generator and the brown level belong to the
// caller, since they must carry over from sample to sample.
double Oscillator(Wave w, double phase, Noise& noise, double& brown) {
    switch (w) {
        case Wave::Noise: return noise.Next();
        // A running sum of noise that leaks slightly at each step, which favours low frequencies;
        // the clamp stops it from wandering off. The result can reach 2.5, which the final
        // normalising evens out.
        case Wave::Brown: brown = std::clamp(brown * 0.995 + noise.Next() * 0.08, -1.0, 1.0); return brown * 2.5;
        case Wave::Sine: return std::sin(kTwoPi * phase);
        case Wave::Square: return phase < 0.5 ? 1.0 : -1.0;
        case Wave::Saw: return 2 * phase - 1;
        // Rises from -1 at phase 0 to 1 at 0.5 and falls back: phase 0.25 gives 0, and so does
        // 0.75.
        case Wave::Triangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    }
    return 0;
}

// Adds one layer into the mix, leaving what earlier layers wrote. Start and length are clamped to
// the buffer, so a layer that begins past the end adds nothing.
void RenderLayer(const Layer& l, int index, uint32_t seed, int rate, double clipLength, std::vector<double>& mix) {
    const int total = int(mix.size());
    const int first = std::clamp(int(std::lround(l.start * rate)), 0, total);
    // In a 2 s clip, a layer starting at 0.5 s without a length lasts 1.5 s.
    const double length = l.length > 0 ? l.length : clipLength - l.start;
    const int count = std::clamp(int(std::lround(length * rate)), 0, total - first);
    // Each layer gets its own noise stream from the clip's seed and its index, so two noise layers
    // differ while the same settings give the same sound again. The unsigned arithmetic wraps by
    // design of the type.
    Noise noise(seed * 2654435761u + uint32_t(index) * 40503u + 1u);
    double brown = 0, phase = 0;
    Biquad filter;
    const double f0 = l.frequency, f1 = l.frequencyEnd > 0 ? l.frequencyEnd : l.frequency;
    const double c0 = l.cutoff, c1 = l.cutoffEnd > 0 ? l.cutoffEnd : l.cutoff;
    for (int i = 0; i < count; ++i) {
        double t = double(i) / rate, u = count > 1 ? double(i) / (count - 1) : 0;
        // Refreshing every 16 samples saves most of the trigonometry. Sample 0 is included, so the
        // coefficients are set before the first Run.
        if (l.filter != FilterType::None && i % 16 == 0) filter.Set(l.filter, rate, c0 * std::pow(c1 / c0, u), l.q);
        // The sweep moves by equal ratios: from 880 to 220 Hz, the halfway point is 440 Hz.
        double f = f0 * std::pow(f1 / f0, u);
        // A depth of 0.1 swings a 440 Hz tone between 396 and 484 Hz.
        if (l.vibratoDepth > 0) f *= 1 + l.vibratoDepth * std::sin(kTwoPi * l.vibratoRate * t);
        double s = Oscillator(l.wave, phase, noise, brown);
        // Summing the phase step by step, instead of computing it from the time, keeps the wave
        // continuous while the frequency changes. Only the fraction is kept, as Oscillator
        // expects.
        phase += f / rate;
        phase -= std::floor(phase);
        if (l.filter != FilterType::None) s = filter.Run(s);
        double amp = l.gain * l.envelope.At(t);
        // The level swings between 1 and 1 - depth, so a depth of 0.4 dips to 0.6 and never
        // boosts.
        if (l.tremoloDepth > 0) amp *= 1 - l.tremoloDepth * 0.5 * (1 + std::sin(kTwoPi * l.tremoloRate * t));
        mix[size_t(first + i)] += s * amp;
    }
}

}  // namespace

AudioClipPtr Render(const std::string& name, const json& s, const std::string& source, std::string* error) {
    if (!s.is_object()) return Fail(error, source, "settings must be an object"), nullptr;
    double rate = 22050, length = 0, seed = 1, peak = 0.9, crossfade = 0.05;
    bool loop = false;
    if (!Number(s, "rate", rate, "", error, source) || !Number(s, "length", length, "", error, source) ||
        !Number(s, "seed", seed, "", error, source, 0, 4294967295.0) ||
        !Number(s, "peak", peak, "", error, source, 0, 1) ||
        !Number(s, "crossfade", crossfade, "", error, source, 0, kMaxSeconds) || !Flag(s, "loop", loop, error, source))
        return nullptr;
    // The seed is read as a double and later cast to 32 bits; the range and this check make that
    // cast exact.
    if (seed != std::floor(seed)) return Fail(error, source, "'seed' must be a whole number"), nullptr;
    if (rate < 8000 || rate > 96000) return Fail(error, source, "'rate' must be within 8000..96000"), nullptr;
    if (length <= 0 || length > 30) return Fail(error, source, "'length' must be within (0, 30] seconds"), nullptr;
    if (!s.contains("layers") || !s["layers"].is_array() || s["layers"].empty())
        return Fail(error, source, "'layers' must be a non-empty array"), nullptr;
    std::vector<Layer> layers;
    for (size_t i = 0; i < s["layers"].size() && i < 32; ++i) {
        Layer l;
        if (!ParseLayer(s["layers"][i], int(i), l, source, error)) return nullptr;
        layers.push_back(l);
    }
    const int irate = int(rate);
    const int frames = std::max(1, int(std::lround(length * rate)));
    // Extra samples to render past the end. At most half the clip is used, so a long crossfade
    // cannot take over a short loop.
    const int fade = loop ? std::clamp(int(std::lround(crossfade * rate)), 0, frames / 2) : 0;
    std::vector<double> mix(size_t(frames + fade), 0.0);
    // The layers are told the length including the tail; otherwise those without a length of their
    // own would stop at the loop point and leave nothing to fade.
    for (size_t i = 0; i < layers.size(); ++i)
        RenderLayer(layers[i], int(i), uint32_t(seed), irate, double(frames + fade) / rate, mix);
    // Loop: the rendered tail past the end fades into the head, so sample N-1 runs on into 0.
    for (int i = 0; i < fade; ++i) {
        double w = double(i) / fade;
        // At i = 0 the head is wholly the first tail sample, the natural successor of the last one
        // kept; with a fade of 4, the head's share then grows through 0.25, 0.5 and 0.75.
        mix[size_t(i)] = mix[size_t(i)] * w + mix[size_t(frames + i)] * (1 - w);
    }
    mix.resize(size_t(frames));
    double maxAbs = 0;
    for (double v : mix) maxAbs = std::max(maxAbs, std::abs(v));
    if (!std::isfinite(maxAbs)) return Fail(error, source, "the settings make the sound blow up"), nullptr;
    // The loudest sample lands on `peak`: with 1.8 and a peak of 0.9 the scale is 0.5. Layer gains
    // therefore matter only relative to each other. A practically silent mix gets scale 0, which
    // avoids dividing by almost nothing.
    const double scale = maxAbs > 1e-9 ? std::clamp(peak, 0.0, 1.0) / maxAbs : 0;
    std::vector<float> out(mix.size());
    for (size_t i = 0; i < mix.size(); ++i) out[i] = float(mix[i] * scale);
    return std::make_shared<AudioClip>(name, irate, 1, std::move(out));
}

}  // namespace bw::synth
