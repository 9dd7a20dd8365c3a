/*
 * Provides the parts from which sounds are made: random numbers, oscillators, filters, a plucked
 * string, reverb and the finishing steps for a buffer. Oscillators, filters and the reverb carry
 * state from one sample to the next, so each signal needs its own instance, advanced once per
 * frame. Randomness comes from a generator the caller passes in, which makes a sound repeat
 * exactly for the same seed and order of draws. CrossfadeLoop shortens a buffer and so belongs
 * before ReverbLoop, while Normalize goes last because the other steps change the peak.
 */
#include "tools/soundgen/Synth.h"

#include <algorithm>
#include <cmath>

// A xorshift generator with a final multiplication. The top 53 bits are divided by 2 to the 53rd,
// so the result can be 0 but never 1, which callers rely on when they take the log of 1 -
// Uniform(). A state of zero would stay zero for ever.
double Rng::Uniform() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<double>((state * 0x2545F4914F6CDD1DULL) >> 11) / 9007199254740992.0;
}

// Folds any index into the buffer, negative ones too: with 100 frames, 250 lands on 50 and -30 on
// 70. The second modulo is needed because % keeps the sign in C++. The buffer must not be empty.
void Stereo::AddWrapped(std::int64_t index, float l, float r) {
    const auto n = static_cast<std::int64_t>(Frames());
    const std::int64_t i = index >= 0 && index < n ? index : ((index % n) + n) % n;
    left[i] += l;
    right[i] += r;
}

// The sine and cosine of one step are worked out once here, so that Step can turn the point (c, s)
// with plain multiplications. The phase is in radians.
Oscillator::Oscillator(double hz, double phase)
    : c(std::cos(phase)), s(std::sin(phase)), stepCos(std::cos(2.0 * kPi * hz / kRate)),
      stepSin(std::sin(2.0 * kPi * hz / kRate)) {}

void Oscillator::Step() {
    // Held in a temporary because the next line still needs the old c.
    const double nc = c * stepCos - s * stepSin;
    s = s * stepCos + c * stepSin;
    c = nc;
    if (++count == 1024) { // keep the radius at one against rounding
        const double r = 1.0 / std::sqrt(c * c + s * s);
        c *= r;
        s *= r;
        count = 0;
    }
}

void PanGains(double pan, float& left, float& right) {
    // Maps -1..1 to a quarter circle, so the squares of the gains always sum to 2 and the loudness
    // holds across the pan. The centre gives 1 and 1, hard left gives 1.414 and 0.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    left = static_cast<float>(std::cos(angle) * std::sqrt(2.0));
    right = static_cast<float>(std::sin(angle) * std::sqrt(2.0));
}

// Note 69 is 440 Hz and twelve notes make an octave, so 57 gives 220.
double MidiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

namespace {

struct Coefficients {
    double w, cosw, alpha;
};

// The clamp keeps the frequency above zero and below half the sample rate, beyond which the
// formulas break down. q must be above zero.
Coefficients Prepare(double hz, double q) {
    const double w = 2.0 * kPi * std::clamp(hz, 10.0, kRate * 0.45) / kRate;
    return {w, std::cos(w), std::sin(w) / (2.0 * q)};
}

} // namespace

// All coefficients are divided by a0 here so that Process can leave it out. The gain is 1 at 0 Hz.
Biquad Biquad::LowPass(double hz, double q) {
    const Coefficients c = Prepare(hz, q);
    const double a0 = 1.0 + c.alpha;
    Biquad f;
    f.b0 = (1.0 - c.cosw) / 2.0 / a0;
    f.b1 = (1.0 - c.cosw) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c.cosw / a0;
    f.a2 = (1.0 - c.alpha) / a0;
    return f;
}

// The numerator sums to zero at 0 Hz, so any constant offset is removed.
Biquad Biquad::HighPass(double hz, double q) {
    const Coefficients c = Prepare(hz, q);
    const double a0 = 1.0 + c.alpha;
    Biquad f;
    f.b0 = (1.0 + c.cosw) / 2.0 / a0;
    f.b1 = -(1.0 + c.cosw) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * c.cosw / a0;
    f.a2 = (1.0 - c.alpha) / a0;
    return f;
}

// The gain at the centre is 1 for any q, so q changes the width of the band and not its peak.
Biquad Biquad::BandPass(double hz, double q) {
    const Coefficients c = Prepare(hz, q);
    const double a0 = 1.0 + c.alpha;
    Biquad f;
    f.b0 = c.alpha / a0;
    f.b1 = 0.0;
    f.b2 = -c.alpha / a0;
    f.a1 = -2.0 * c.cosw / a0;
    f.a2 = (1.0 - c.alpha) / a0;
    return f;
}

float Biquad::Process(float x) {
    const double y = b0 * x + z1;
    // Uses z2 from the previous sample, so it must run before z2 is updated.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return static_cast<float>(y);
}

Smoother::Smoother(double hz) : a(1.0 - std::exp(-2.0 * kPi * hz / kRate)) {}

float Smoother::Process(float x) {
    // Moves a fixed fraction of the way to the input. With a low cutoff that fraction is tiny, so
    // smoothed noise comes out very quiet and callers scale it up.
    y += a * (x - y);
    return static_cast<float>(y);
}

// A Karplus-Strong string: a ring of noise one period long is read round and round, and each pass
// averages neighbours and loses a little, so the noise settles into a decaying tone.
void PluckString(std::vector<float>& out, double hz, double seconds, double brightness, Rng& rng) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    const double period = kRate / hz;
    const auto length = std::max<std::size_t>(2, static_cast<std::size_t>(period));
    // With a period of 100.4 samples the ring holds 100, and the all-pass adds roughly the missing
    // 0.4 with tune = 0.6 / 1.4 = 0.43.
    const double fraction = period - static_cast<double>(length); // tuned with a fractional all-pass
    const double tune = (1.0 - fraction) / (1.0 + fraction);
    std::vector<float> line(length);
    Smoother soften(800.0 + 6000.0 * brightness);
    for (float& v : line)
        v = soften.Process(static_cast<float>(rng.Noise()));
    // A decay time of about 4 s at 220 Hz, shorter for high strings.
    const double loss = std::pow(0.001, 1.0 / (hz * (1.2 + 3.0 * 220.0 / (hz + 220.0))));
    out.assign(frames, 0.0f);
    const double lead = 0.5 + 0.15 * brightness; // a brighter string loses less of its highs
    double apIn = 0.0, apOut = 0.0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double x = line[at];
        const double next = line[(at + 1) % length];
        // An even mix of the two samples would dull the string fastest; a lead above 0.5 keeps
        // more of the highs.
        const double averaged = loss * (lead * x + (1.0 - lead) * next);
        apOut = tune * (averaged - apOut) + apIn;
        apIn = averaged;
        line[at] = static_cast<float>(apOut);
        at = (at + 1) % length;
        out[i] = static_cast<float>(x);
    }
    // Fade the last 50 ms so the note never ends on a step.
    const std::size_t fade = std::min<std::size_t>(frames, kRate / 20);
    // Counts back from the last sample, which is multiplied by 0. The cap on fade keeps the index
    // in range for very short notes.
    for (std::size_t i = 0; i < fade; ++i)
        out[frames - 1 - i] *= static_cast<float>(i) / fade;
}

// Feedback must stay below 1 or the combs would grow without end; a roomSize of 1 gives 0.98.
// Damping sets how much faster the highs die than the lows.
Reverb::Reverb(double roomSize, double damping)
    : feedback(static_cast<float>(0.28 + 0.7 * roomSize)), damp(static_cast<float>(0.4 * damping)) {
    static const int kCombs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int kAllPasses[] = {556, 441, 341, 225};
    for (int side = 0; side < 2; ++side) {
        const int spread = side * 23;
        for (int length : kCombs)
            combs[side].push_back(Comb{std::vector<float>(length + spread, 0.0f)});
        for (int length : kAllPasses)
            allPasses[side].push_back(AllPass{std::vector<float>(length + spread, 0.0f)});
    }
}

void Reverb::Process(float in, float& left, float& right) {
    const float input = in * 0.015f;
    float* outs[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        float sum = 0.0f;
        for (Comb& c : combs[side]) {
            const float y = c.line[c.at];
            // The echo is smoothed before it is fed back, so it grows duller on every trip round
            // the comb.
            c.store = y * (1.0f - damp) + c.store * damp;
            c.line[c.at] = input + c.store * feedback;
            if (++c.at == c.line.size()) c.at = 0;
            sum += y;
        }
        for (AllPass& a : allPasses[side]) {
            const float buffered = a.line[a.at];
            // Must be written before sum is replaced below, as both results need the incoming
            // value.
            a.line[a.at] = sum + buffered * 0.5f;
            if (++a.at == a.line.size()) a.at = 0;
            sum = buffered - sum;
        }
        *outs[side] = sum;
    }
}

// Runs the loop through the reverb twice and keeps the second pass. The first fills the delay
// lines, so the start of the kept pass already carries the ring of the end. The result goes to a
// separate buffer because the second pass must read the dry sound again.
void ReverbLoop(Stereo& buffer, double roomSize, double damping, double wet) {
    Reverb reverb(roomSize, damping);
    const std::size_t n = buffer.Frames();
    Stereo wetPart(n);
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < n; ++i) {
            float l, r;
            reverb.Process(0.5f * (buffer.left[i] + buffer.right[i]), l, r);
            wetPart.left[i] = l;
            wetPart.right[i] = r;
        }
    // The dry part gives way by half the wet amount: wet 0.2 leaves 0.9 dry.
    const auto dry = static_cast<float>(1.0 - wet * 0.5), w = static_cast<float>(wet);
    for (std::size_t i = 0; i < n; ++i) {
        buffer.left[i] = dry * buffer.left[i] + w * wetPart.left[i];
        buffer.right[i] = dry * buffer.right[i] + w * wetPart.right[i];
    }
}

void ReverbOnce(Stereo& buffer, double roomSize, double damping, double wet, double tailSeconds) {
    // The buffer is lengthened with silence first, which gives the tail room to ring out.
    const std::size_t n = buffer.Frames() + static_cast<std::size_t>(tailSeconds * kRate);
    buffer.left.resize(n, 0.0f);
    buffer.right.resize(n, 0.0f);
    Reverb reverb(roomSize, damping);
    const auto dry = static_cast<float>(1.0 - wet * 0.5), w = static_cast<float>(wet);
    for (std::size_t i = 0; i < n; ++i) {
        float l, r;
        reverb.Process(0.5f * (buffer.left[i] + buffer.right[i]), l, r);
        buffer.left[i] = dry * buffer.left[i] + w * l;
        buffer.right[i] = dry * buffer.right[i] + w * r;
    }
    // The last 100 ms fade out, so the tail ends in silence.
    const std::size_t fade = std::min<std::size_t>(n, kRate / 10);
    for (std::size_t i = 0; i < fade; ++i) {
        const auto g = static_cast<float>(i) / fade;
        buffer.left[n - 1 - i] *= g;
        buffer.right[n - 1 - i] *= g;
    }
}

// Blends the last fadeFrames into the start and cuts them off. The new first frame is almost
// wholly the one that followed the new last frame, so the loop joins smoothly. fadeFrames must not
// exceed the buffer length, or the unsigned subtraction wraps round.
void CrossfadeLoop(Stereo& buffer, std::size_t fadeFrames) {
    const std::size_t loop = buffer.Frames() - fadeFrames;
    for (std::size_t i = 0; i < fadeFrames; ++i) {
        const double t = (i + 0.5) / fadeFrames * kPi / 2.0;
        // Sine and cosine keep the summed power steady, which suits two stretches of unrelated
        // noise; a straight fade would dip in the middle.
        const auto in = static_cast<float>(std::sin(t)), out = static_cast<float>(std::cos(t));
        buffer.left[i] = in * buffer.left[i] + out * buffer.left[loop + i];
        buffer.right[i] = in * buffer.right[i] + out * buffer.right[loop + i];
    }
    buffer.left.resize(loop);
    buffer.right.resize(loop);
}

void Normalize(Stereo& buffer, double peak) {
    // A floor above zero, so a silent buffer stays silent instead of causing a division by zero.
    float largest = 1e-9f;
    for (std::size_t i = 0; i < buffer.Frames(); ++i)
        largest = std::max({largest, std::fabs(buffer.left[i]), std::fabs(buffer.right[i])});
    // One gain for both sides keeps the stereo balance: a largest sample of 0.6 with peak 0.3
    // gives 0.5.
    const auto gain = static_cast<float>(peak / largest);
    for (std::size_t i = 0; i < buffer.Frames(); ++i) {
        buffer.left[i] *= gain;
        buffer.right[i] *= gain;
    }
}
