// The music: a slow progression in D major (one chord each 4 s, 60 beats a minute)
// played twice with a different melody: a detuned pad, a soft bass, a plucked
// arpeggio and an FM bell melody, in a large reverberant room. Notes are written
// around the loop, so anything that rings past the end sounds at the start.
#include <algorithm>
#include <cmath>

#include "tools/soundgen/Sounds.h"

namespace {

constexpr double kBeat = 1.0; // seconds
constexpr int kBeatsPerChord = 4;
constexpr int kPasses = 2;

struct Chord {
    int bass;
    int voices[4];
};

const Chord kProgression[] = {
    {38, {57, 61, 64, 66}}, // Dmaj9
    {47, {54, 57, 61, 62}}, // Bm9
    {43, {54, 57, 59, 62}}, // Gmaj7
    {45, {52, 57, 62, 64}}, // Asus4
    {42, {52, 57, 61, 64}}, // F#m7
    {47, {50, 54, 57, 61}}, // Bm7 add9
    {40, {54, 55, 59, 62}}, // Em9
    {45, {52, 55, 59, 64}}, // A7sus4
};
constexpr int kChords = sizeof kProgression / sizeof kProgression[0];

const int kScale[] = {62, 64, 66, 69, 71, 74, 76, 78, 81}; // D major pentatonic

std::int64_t Frame(double seconds) {
    return static_cast<std::int64_t>(seconds * kRate);
}

// A slowly swelling note of three detuned partials, with a soft second harmonic.
void PadNote(Stereo& out, double start, double length, int note, double pan, double gain) {
    const double attack = 1.6, release = 2.4;
    const double hz = MidiToHz(note);
    Oscillator partials[3] = {Oscillator(hz * 0.996, 0.1 * note), Oscillator(hz, 0.0),
                              Oscillator(hz * 1.0035, 0.7)};
    Oscillator shimmer(0.23, note);
    float gl, gr;
    PanGains(pan, gl, gr);
    const std::int64_t frames = Frame(length + release);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = t < attack ? std::sin(t / attack * kPi / 2.0) : 1.0;
        if (t > length) env *= std::cos(std::min(1.0, (t - length) / release) * kPi / 2.0);
        env *= env;
        double v = 0.0;
        for (Oscillator& p : partials) {
            v += p.Sin() * (1.0 + 0.24 * p.Cos()); // the fundamental and a soft second harmonic
            p.Step();
        }
        const auto s = static_cast<float>(v * env * (1.0 + 0.08 * shimmer.Sin()) * gain / 3.0);
        shimmer.Step();
        out.AddWrapped(Frame(start) + i, s * gl, s * gr);
    }
}

void BassNote(Stereo& out, double start, double length, int note, double gain) {
    Oscillator tone(MidiToHz(note));
    const std::int64_t frames = Frame(length + 0.8);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = std::min(1.0, t / 0.03) * (0.55 + 0.45 * std::exp(-t / 0.7));
        if (t > length) env *= std::exp(-(t - length) / 0.2);
        const auto s = static_cast<float>(gain * env * tone.Sin() * (1.0 + 0.5 * tone.Cos()));
        tone.Step();
        out.AddWrapped(Frame(start) + i, s, s);
    }
}

// An FM bell: the modulator at twice the carrier, its index decaying with the note.
void BellNote(Stereo& out, double start, double length, int note, double pan, double gain) {
    const double hz = MidiToHz(note);
    Oscillator modulator(2.0 * hz), chorus(hz + 0.7);
    float gl, gr;
    PanGains(pan, gl, gr);
    const double ring = length + 1.5;
    const std::int64_t frames = Frame(ring);
    const double carrierStep = 2.0 * kPi * hz / kRate;
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = std::min(1.0, t / 0.012) * std::exp(-t / 1.4);
        if (t > length) env *= std::exp(-(t - length) / 0.35);
        env *= std::min(1.0, (ring - t) / 0.05);
        const double index = 0.25 + 1.6 * std::exp(-t / 0.5);
        const double v =
            std::sin(carrierStep * static_cast<double>(i) + index * modulator.Sin()) + 0.3 * chorus.Sin();
        modulator.Step();
        chorus.Step();
        const auto s = static_cast<float>(gain * env * v);
        out.AddWrapped(Frame(start) + i, s * gl, s * gr);
    }
}

void PluckNote(Stereo& out, double start, int note, double pan, double gain, Rng& rng) {
    std::vector<float> string;
    PluckString(string, MidiToHz(note), 2.5, 0.4, rng);
    float gl, gr;
    PanGains(pan, gl, gr);
    for (std::size_t i = 0; i < string.size(); ++i) {
        const auto s = static_cast<float>(gain) * string[i];
        out.AddWrapped(Frame(start) + static_cast<std::int64_t>(i), s * gl, s * gr);
    }
}

int NearestScaleIndex(int note) {
    int best = 0;
    for (int i = 0; i < 9; ++i)
        if (std::abs(kScale[i] - note) < std::abs(kScale[best] - note)) best = i;
    return best;
}

// A melody over two chords (eight beats): a walk on the pentatonic scale that lands on
// a chord tone at the start of each chord. The second pass is livelier.
void Melody(Stereo& out, double start, const Chord& first, const Chord& second, int pass, int& position,
            Rng& rng) {
    static const double kRhythms[][6] = {
        {2, 1, 1, 3, 1, 0}, {3, 1, 2, 2, 0, 0},     {1.5, 0.5, 2, 1, 3, 0},
        {4, 2, 2, 0, 0, 0}, {1, 1, 2, 1.5, 0.5, 2},
    };
    const int pattern = pass == 0 ? rng.Below(2) * 3 : 1 + rng.Below(4);
    double beat = 0.0;
    for (double length : kRhythms[pattern]) {
        if (length == 0.0) break;
        const Chord& chord = beat < kBeatsPerChord ? first : second;
        const bool strong = std::fmod(beat, 4.0) == 0.0;
        if (strong) {
            const int target = chord.voices[rng.Below(4)] + 12;
            position = NearestScaleIndex(target + (target < 66 ? 12 : 0));
        } else {
            position = std::clamp(position + rng.Below(5) - 2, 0, 8);
        }
        const bool rest = !strong && rng.Uniform() < (pass == 0 ? 0.3 : 0.15);
        if (!rest) BellNote(out, start + beat * kBeat, length * kBeat * 0.9, kScale[position], 0.25, 0.16);
        beat += length;
    }
}

} // namespace

Stereo ComposeMusic() {
    const double chordSeconds = kBeatsPerChord * kBeat;
    const double total = chordSeconds * kChords * kPasses;
    Stereo out(static_cast<std::size_t>(Frame(total)));
    Rng rng(0x5EED468);
    int melodyPosition = 3;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int c = 0; c < kChords; ++c) {
            const Chord& chord = kProgression[c];
            const double start = (pass * kChords + c) * chordSeconds;
            for (int v = 0; v < 4; ++v)
                PadNote(out, start, chordSeconds, chord.voices[v], -0.6 + 0.4 * v, 0.07);
            BassNote(out, start, 2.6 * kBeat, chord.bass, 0.16);
            BassNote(out, start + 3.0 * kBeat, 0.9 * kBeat, chord.bass + (c % 2 ? 7 : 12), 0.08);
            // Eighth-note arpeggio over the chord, an octave up, softly accented.
            static const int kUpDown[] = {0, 1, 2, 3, 2, 1, 2, 3};
            for (int step = 0; step < 8; ++step) {
                const int note = chord.voices[kUpDown[step]] + 12;
                const double accent = step % 4 == 0 ? 1.0 : 0.65;
                PluckNote(out, start + step * 0.5 * kBeat, note, -0.35, 0.10 * accent, rng);
            }
            if (c % 2 == 0) Melody(out, start, chord, kProgression[c + 1], pass, melodyPosition, rng);
        }
    }
    ReverbLoop(out, 0.86, 0.45, 0.35);
    Normalize(out, 0.55);
    return out;
}
