// Building blocks of the authored sounds: a seeded random source, oscillators with
// envelopes, filters, a plucked string, a room reverb, and loop helpers that make a
// buffer repeat without a seam. Everything runs at 44100 Hz in float.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// xorshift64*: the same seed gives the same sounds on every build.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state(seed ? seed : 1) {}
    double Uniform(); // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    int Below(int n) { return static_cast<int>(Uniform() * n); }
    double Noise() { return 2.0 * Uniform() - 1.0; }

private:
    std::uint64_t state;
};

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t Frames() const { return left.size(); }
    // Adds v at frame index modulo the length, so sounds past the end wrap to the start.
    void AddWrapped(std::int64_t index, float l, float r);
};

// A sine oscillator by rotation: one complex multiply a sample instead of a sine call.
class Oscillator {
public:
    Oscillator(double hz, double phase = 0.0);
    // Advances one sample; Sin() and Cos() then give the current phase.
    void Step();
    double Sin() const { return s; }
    double Cos() const { return c; }

private:
    double c, s, stepCos, stepSin;
    int count = 0;
};

// Constant-power pan position: -1 left .. 1 right.
void PanGains(double pan, float& left, float& right);

double MidiToHz(double note);

// Transposed direct form II biquad (RBJ cookbook shapes).
class Biquad {
public:
    static Biquad LowPass(double hz, double q);
    static Biquad HighPass(double hz, double q);
    static Biquad BandPass(double hz, double q);
    float Process(float x);

private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
};

// One-pole low pass, for smoothing noise into slow wanderings.
class Smoother {
public:
    explicit Smoother(double hz);
    float Process(float x);

private:
    double a, y = 0.0;
};

// A Karplus-Strong string: a noise burst circulating in a damped delay line.
void PluckString(std::vector<float>& out, double hz, double seconds, double brightness, Rng& rng);

// A room of parallel damped combs and series all-passes (Schroeder-Moorer), stereo.
class Reverb {
public:
    Reverb(double roomSize, double damping);
    void Process(float in, float& left, float& right);

private:
    struct Comb {
        std::vector<float> line;
        std::size_t at = 0;
        float store = 0.0f;
    };
    struct AllPass {
        std::vector<float> line;
        std::size_t at = 0;
    };
    std::vector<Comb> combs[2];
    std::vector<AllPass> allPasses[2];
    float feedback, damp;
};

// Runs the reverb over the loop twice and keeps the second pass, so the tail of the
// end rings into the start and the loop stays seamless. wet mixes it with the dry.
void ReverbLoop(Stereo& buffer, double roomSize, double damping, double wet);
// Reverb of a one-shot sound; the buffer grows by tail seconds for the decay.
void ReverbOnce(Stereo& buffer, double roomSize, double damping, double wet, double tailSeconds);
// Makes a buffer of loop + fade frames loop: the last fade frames are blended into the
// first with equal-power curves and cut off.
void CrossfadeLoop(Stereo& buffer, std::size_t fadeFrames);
// Scales so the largest magnitude is peak.
void Normalize(Stereo& buffer, double peak);
