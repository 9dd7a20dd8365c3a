// The ambient loops: a brook (filtered noise and a babble of bubbles), wind in the
// leaves (a gusting rush and the rustle of many tiny grains), and distant birdsong.
#include <algorithm>
#include <cmath>

#include "tools/soundgen/Birds.h"
#include "tools/soundgen/Sounds.h"

namespace {

// Rounds down to whole frames, so a part of a frame is dropped.
std::size_t Frames(double seconds) {
    return static_cast<std::size_t>(seconds * kRate);
}

// Adds a mono sound at a pan position, wrapping around the loop.
void Place(Stereo& out, const std::vector<float>& sound, double start, double pan, double gain) {
    float gl, gr;
    PanGains(pan, gl, gr);
    // The start may lie past the end of the loop, because AddWrapped folds each index back into
    // the buffer.
    const auto at = static_cast<std::int64_t>(start * kRate);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const auto s = static_cast<float>(gain) * sound[i];
        out.AddWrapped(at + static_cast<std::int64_t>(i), s * gl, s * gr);
    }
}

// A slowly wandering level in 0..1, from three slow sines and smoothed noise.
class Gusts {
public:
    // Keeps a reference to the caller's generator and draws from it, so the caller's own draws
    // interleave with these. The generator must outlive this object, and adding a draw on either
    // side changes everything that follows.
    explicit Gusts(Rng& rng) : rng(rng), wander(0.15) {
        for (double& p : phases)
            p = rng.Range(0, 2 * kPi);
    }
    // Must be called once per frame: the smoother moves on one step per call, whatever t says.
    double Next(double t) {
        const double slow = std::sin(2 * kPi * 0.071 * t + phases[0]) +
                            0.6 * std::sin(2 * kPi * 0.13 * t + phases[1]) +
                            0.35 * std::sin(2 * kPi * 0.31 * t + phases[2]);
        // Smoothing at 0.15 Hz shrinks the noise to almost nothing, and the factor 12 brings it
        // back to a useful size.
        const double noise = wander.Process(static_cast<float>(rng.Noise())) * 12.0;
        // The sines can add up to 1.95, which times 0.28 is 0.546 either side of 0.5, so even
        // without the noise the level could just leave 0..1. WindInLeaves needs the bound, as it
        // uses 1 - g as a gain.
        return std::clamp(0.5 + 0.28 * slow + 0.2 * noise, 0.0, 1.0);
    }

private:
    Rng& rng;
    Smoother wander;
    double phases[3];
};

} // namespace

Stereo StreamWater() {
    // The extra second is material for CrossfadeLoop, which blends it into the start and leaves 16
    // s.
    const double loop = 16.0, fade = 1.0;
    Stereo out(Frames(loop + fade));
    Rng rng(0x5EED485);
    Biquad lowL = Biquad::LowPass(900, 0.6), lowR = Biquad::LowPass(900, 0.6);
    Biquad hissL = Biquad::BandPass(2500, 0.7), hissR = Biquad::BandPass(2500, 0.7);
    Smoother level(0.3);
    for (std::size_t i = 0; i < out.Frames(); ++i) {
        // A share of noise common to both sides ties the channels loosely together, so the water
        // is wide but not two separate streams.
        const double common = rng.Noise();
        const auto l = static_cast<float>(0.7 * rng.Noise() + 0.3 * common);
        const auto r = static_cast<float>(0.7 * rng.Noise() + 0.3 * common);
        const double g = 1.0 + 8.0 * level.Process(static_cast<float>(rng.Noise()));
        out.left[i] = static_cast<float>(g * (0.25 * lowL.Process(l) + 0.08 * hissL.Process(l)));
        out.right[i] = static_cast<float>(g * (0.25 * lowR.Process(r) + 0.08 * hissR.Process(r)));
    }
    // Bubbles: short sine blips whose pitch rises as they burst.
    for (double t = 0.0; t < loop + fade;) {
        // Random gaps with a mean of 1/22 s: a draw of 0.5 gives 0.693 / 22, about 32 ms. Uniform
        // stays below 1, so the logarithm never sees zero.
        t += -std::log(1.0 - rng.Uniform()) / 22.0;
        const double f0 = 300.0 * std::pow(2.0, rng.Range(0.0, 2.2));
        const double length = rng.Range(0.015, 0.045);
        std::vector<float> bubble(Frames(length));
        double phase = 0.0;
        for (std::size_t i = 0; i < bubble.size(); ++i) {
            const double u = static_cast<double>(i) / bubble.size();
            // The pitch climbs from f0 towards 2.8 times f0. Summing the phase step by step keeps
            // the wave continuous while the frequency changes.
            phase += 2 * kPi * f0 * (1.0 + 1.8 * u) / kRate;
            // The level rises over the first thirtieth of the bubble, then decays, and the last
            // factor brings it to zero at the end.
            const double env = std::min(1.0, u * 30.0) * std::exp(-u * 4.0) * (1.0 - u);
            bubble[i] = static_cast<float>(env * std::sin(phase));
        }
        Place(out, bubble, t, rng.Range(-0.8, 0.8), rng.Range(0.015, 0.09));
    }
    // The order matters: the crossfade sets the final length, the reverb then wraps its tail
    // around that length, and the peak is scaled once nothing else can change it.
    CrossfadeLoop(out, Frames(fade));
    ReverbLoop(out, 0.5, 0.6, 0.2);
    Normalize(out, 0.3);
    return out;
}

Stereo WindInLeaves() {
    const double loop = 18.0, fade = 1.5;
    Stereo out(Frames(loop + fade));
    Rng rng(0x5EED483);
    Gusts gusts(rng);
    Biquad lowL = Biquad::LowPass(350, 0.7), lowR = Biquad::LowPass(350, 0.7);
    Biquad midL = Biquad::BandPass(900, 0.8), midR = Biquad::BandPass(900, 0.8);
    // The gust level of each frame is kept so that the leaves below follow the same gusts as the
    // rush.
    std::vector<double> level(out.Frames());
    for (std::size_t i = 0; i < out.Frames(); ++i) {
        const double g = gusts.Next(static_cast<double>(i) / kRate);
        level[i] = g;
        const auto l = static_cast<float>(rng.Noise()), r = static_cast<float>(rng.Noise());
        // A gust gets louder and also brighter: at g = 0 only the low band sounds, at gain 0.12,
        // and at g = 1 only the middle band, at 0.42 * 0.8 = 0.336.
        out.left[i] =
            static_cast<float>((0.12 + 0.3 * g) * ((1 - g) * lowL.Process(l) + g * 0.8 * midL.Process(l)));
        out.right[i] =
            static_cast<float>((0.12 + 0.3 * g) * ((1 - g) * lowR.Process(r) + g * 0.8 * midR.Process(r)));
    }
    // Leaves: tiny noise grains, many more while a gust blows.
    Stereo leaves(out.Frames());
    for (double t = 0.0; t < loop + fade;) {
        // The cap keeps the index on the last frame should rounding carry it to the end.
        const double g = level[std::min(out.Frames() - 1, Frames(t))];
        // From 10 grains a second in a calm to 150 at full gust; g = 0.5 gives 10 + 140 * 0.25 =
        // 45.
        t += -std::log(1.0 - rng.Uniform()) / (10.0 + 140.0 * g * g);
        std::vector<float> grain(Frames(rng.Range(0.004, 0.025)));
        for (std::size_t i = 0; i < grain.size(); ++i) {
            const double u = static_cast<double>(i) / grain.size();
            grain[i] = static_cast<float>(std::sin(kPi * u) * rng.Noise());
        }
        Place(leaves, grain, t, rng.Range(-0.9, 0.9), rng.Range(0.03, 0.12) * (0.3 + g));
    }
    // The grains were gathered in a buffer of their own so that this high-pass thins only them and
    // leaves the low rush alone.
    Biquad airL = Biquad::HighPass(1800, 0.7), airR = Biquad::HighPass(1800, 0.7);
    for (std::size_t i = 0; i < out.Frames(); ++i) {
        out.left[i] += airL.Process(leaves.left[i]);
        out.right[i] += airR.Process(leaves.right[i]);
    }
    CrossfadeLoop(out, Frames(fade));
    ReverbLoop(out, 0.6, 0.5, 0.2);
    Normalize(out, 0.35);
    return out;
}

Stereo Birdsong() {
    const double loop = 20.0;
    Stereo out(Frames(loop));
    Rng rng(0x5EED482);
    Smoother air(300.0);
    for (std::size_t i = 0; i < out.Frames(); ++i) {
        const float a = air.Process(static_cast<float>(rng.Noise())) * 0.02f;
        out.left[i] = a;
        out.right[i] = a;
    }
    // The gap runs from the start of one call to the start of the next, so a long call can overlap
    // its follower.
    for (double t = rng.Range(0.0, 0.5); t < loop; t += rng.Range(0.8, 2.6)) {
        std::vector<Chirp> call;
        switch (rng.Below(4)) {
        case 0:
            call = TitChirps(2 + rng.Below(3));
            break;
        case 1:
            call = ChiffchaffChirps(4 + rng.Below(5));
            break;
        case 2:
            call = RobinChirps(rng);
            break;
        default:
            call = ThrushChirps(rng);
            break;
        }
        std::vector<float> voice;
        // Drawn once per call, so all its chirps shift together and the intervals between them
        // hold.
        const double pitch = rng.Range(0.92, 1.08);
        for (const Chirp& c : call)
            Sing(voice, c, pitch, rng);
        Place(out, voice, t, rng.Range(-0.85, 0.85), rng.Range(0.08, 0.3));
    }
    ReverbLoop(out, 0.8, 0.55, 0.45);
    Normalize(out, 0.35);
    return out;
}
