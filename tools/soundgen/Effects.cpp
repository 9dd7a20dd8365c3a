// The five effects: single bird calls and a woodpecker, each with a little forest
// around it (a short reverb tail).
#include <cmath>

#include "tools/soundgen/Birds.h"
#include "tools/soundgen/Sounds.h"

namespace {

// The seed drives only the breath noise in Sing. ThrushPhrase lays out its chirps with a separate
// generator, so the two random sequences do not disturb each other.
Stereo FromChirps(const std::vector<Chirp>& chirps, std::uint64_t seed, double wet) {
    Rng rng(seed);
    // One twentieth of a second, the same 0.05 s that is added to each start below; change both
    // together.
    std::vector<float> voice(kRate / 20, 0.0f); // a short lead-in of silence
    std::vector<Chirp> delayed = chirps;
    for (Chirp& c : delayed)
        c.start += 0.05;
    for (const Chirp& c : delayed)
        Sing(voice, c, 1.0, rng);
    Stereo out(voice.size());
    // Both sides get the same dry voice, and the width comes from the reverb, whose two sides
    // differ.
    out.left = voice;
    out.right = voice;
    ReverbOnce(out, 0.7, 0.5, wet, 1.2);
    Normalize(out, 0.6);
    return out;
}

} // namespace

Stereo ThrushPhrase() {
    Rng rng(0x5EED475);
    return FromChirps(ThrushChirps(rng), 475, 0.3);
}

Stereo WoodPigeonCoo() {
    // "coo-COO-coo, coo-coo": soft, low, breathy notes gliding down.
    const std::vector<Chirp> chirps = {
        {0.00, 0.32, 470, 440, 0.02, 0, 0, 0.7, 0.25, 0.08},
        {0.42, 0.55, 510, 445, 0.04, 0, 0, 1.0, 0.25, 0.08},
        {1.08, 0.28, 460, 430, 0.02, 0, 0, 0.7, 0.25, 0.08},
        {1.55, 0.30, 465, 435, 0.02, 0, 0, 0.75, 0.25, 0.08},
        {1.95, 0.30, 455, 425, 0.02, 0, 0, 0.65, 0.25, 0.08},
    };
    return FromChirps(chirps, 476, 0.35);
}

Stereo WoodpeckerDrum() {
    Rng rng(0x5EED477);
    const double length = 1.3;
    std::vector<float> drum(static_cast<std::size_t>(length * kRate), 0.0f);
    double t = 0.05, gap = 0.055;
    for (int knock = 0; knock < 18; ++knock) {
        // A new filter for each knock starts with no ringing left from the last one and varies the
        // tone of the wood a little.
        Biquad wood = Biquad::BandPass(rng.Range(1300, 1600), 3.0);
        const auto at = static_cast<std::size_t>(t * kRate);
        // Falls evenly from 1.0 to 0.49 at the eighteenth knock, so it stays positive; many more
        // knocks would turn it negative.
        const double gain = 1.0 - 0.03 * knock;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.03 * kRate) && at + i < drum.size(); ++i) {
            const double s = static_cast<double>(i) / kRate;
            // The noisy click dies away in about 4 ms, while the 430 Hz thump below lasts three
            // times as long and gives the knock its body.
            const double click = wood.Process(static_cast<float>(rng.Noise())) * std::exp(-s / 0.004) * 3.0;
            const double thump = std::sin(2 * kPi * 430 * s) * std::exp(-s / 0.012);
            drum[at + i] += static_cast<float>(gain * (click + 0.6 * thump));
        }
        t += gap;
        // The drumming speeds up: the gap shrinks from 55 ms to about 43 ms, and the last knock
        // falls near 0.88 s, well inside the 1.3 s buffer.
        gap *= 0.985;
    }
    Stereo out(drum.size());
    out.left = drum;
    out.right = drum;
    ReverbOnce(out, 0.75, 0.4, 0.35, 1.0);
    Normalize(out, 0.6);
    return out;
}

Stereo TitCall() {
    return FromChirps(TitChirps(4), 478, 0.3);
}

Stereo OwlHoot() {
    // A tawny owl: "hoo", a pause, then "hu" and a long wavering "hoooo".
    const std::vector<Chirp> chirps = {
        {0.00, 0.45, 390, 370, 0.05, 5, 0.01, 0.9, 0.15, 0.15},
        {1.05, 0.14, 385, 375, 0.02, 0, 0, 0.6, 0.15, 0.15},
        {1.30, 0.95, 400, 350, 0.03, 6, 0.025, 1.0, 0.15, 0.18},
    };
    return FromChirps(chirps, 479, 0.45);
}
