/*
 * Renders whistled chirps into mono samples and lays out the phrases of four birds. The phrase
 * builders make no sound: they return chirps timed from zero, and the caller passes these one by
 * one to Sing, which mixes each into a shared buffer. The thrush and robin phrases draw from the
 * caller's generator, and so does Sing for every frame, so the order of calls on one generator
 * shapes the result.
 */
#include "tools/soundgen/Birds.h"

#include <algorithm>
#include <cmath>

void Sing(std::vector<float>& out, const Chirp& c, double pitch, Rng& rng) {
    const auto begin = static_cast<std::size_t>(c.start * kRate);
    const auto frames = static_cast<std::size_t>(c.length * kRate);
    // Only ever grows the buffer, so chirps can overlap or come in any order.
    if (out.size() < begin + frames) out.resize(begin + frames, 0.0f);
    // The breath noise stays centred on the starting pitch and does not follow the glide.
    Biquad breathFilter = Biquad::BandPass(c.fromHz * pitch, 6.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double u = static_cast<double>(i) / frames;
        const double t = static_cast<double>(i) / kRate;
        // The glide is even in musical steps, not in Hz: halfway from 3000 to 6000 it is at 4243.
        // Both pitches must be above zero.
        double hz = c.fromHz * std::pow(c.toHz / c.fromHz, u) * (1.0 + c.arch * std::sin(kPi * u));
        hz *= pitch * (1.0 + c.vibratoDepth * std::sin(2.0 * kPi * c.vibratoHz * t));
        phase += 2.0 * kPi * hz / kRate;
        const double rise = std::sin(kPi * u);
        const double env = rise * rise; // smooth at both ends, so no click
        const double tone = std::sin(phase) + c.harmonic * std::sin(2.0 * phase);
        // Noise is drawn even when breath is 0, so changing the breath does not shift later random
        // draws.
        const double air = c.breath * breathFilter.Process(static_cast<float>(rng.Noise())) * 2.5;
        out[begin + i] += static_cast<float>(c.gain * env * (tone + air));
    }
}

std::vector<Chirp> ThrushChirps(Rng& rng) {
    std::vector<Chirp> chirps;
    double t = 0.0;
    // A motif sung three times, then a trill sung twice, as a song thrush repeats itself.
    const double a = rng.Range(0.95, 1.05);
    // The motif lasts 0.26 s of each 0.36 s turn, which leaves a 0.1 s gap.
    for (int repeat = 0; repeat < 3; ++repeat) {
        chirps.push_back({t, 0.06, 2800 * a, 3400 * a, 0.05, 0, 0, 0.8, 0.06, 0});
        chirps.push_back({t + 0.09, 0.05, 3600 * a, 2600 * a, 0, 0, 0, 0.7, 0.06, 0});
        chirps.push_back({t + 0.17, 0.09, 4200 * a, 4100 * a, 0, 38, 0.02, 1.0, 0.04, 0});
        t += 0.36;
    }
    t += 0.15;
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (int n = 0; n < 6; ++n) {
            const double hz = n % 2 ? 3900 : 3100;
            chirps.push_back({t, 0.03, hz, hz * 0.93, 0, 0, 0, 0.75, 0.05, 0});
            t += 0.045;
        }
        t += 0.18;
    }
    return chirps;
}

std::vector<Chirp> TitChirps(int pairs) {
    std::vector<Chirp> chirps;
    double t = 0.0;
    for (int i = 0; i < pairs; ++i) {
        chirps.push_back({t, 0.09, 5200, 5600, 0, 0, 0, 0.8, 0.04, 0});
        chirps.push_back({t + 0.13, 0.11, 3900, 3300, 0.04, 0, 0, 1.0, 0.08, 0});
        t += 0.33;
    }
    return chirps;
}

std::vector<Chirp> ChiffchaffChirps(int notes) {
    std::vector<Chirp> chirps;
    for (int i = 0; i < notes; ++i) {
        const double hz = i % 2 ? 4800 : 6000;
        chirps.push_back({i * 0.32, 0.07, hz * 1.08, hz * 0.9, 0, 0, 0, 0.7, 0.03, 0});
    }
    return chirps;
}

std::vector<Chirp> RobinChirps(Rng& rng) {
    // A tumbling phrase of thin, wandering notes.
    std::vector<Chirp> chirps;
    double t = 0.0;
    double hz = rng.Range(3500, 4500);
    for (int i = 0; i < 9; ++i) {
        // Each note glides to the pitch where the next begins, and the clamp stops the walk from
        // drifting out of range.
        const double next = std::clamp(hz * rng.Range(0.8, 1.25), 2500.0, 7000.0);
        const double length = rng.Range(0.04, 0.12);
        chirps.push_back(
            {t, length, hz, next, rng.Range(-0.05, 0.1), 60, 0.015, rng.Range(0.4, 0.9), 0.05, 0});
        t += length + rng.Range(0.01, 0.06);
        hz = next;
    }
    return chirps;
}
