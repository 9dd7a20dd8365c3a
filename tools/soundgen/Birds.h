// Bird voices: a whistled chirp with a pitch sweep, arch, vibrato, a touch of second
// harmonic and breath, and the calls built from chirps. Calls render into mono buffers.
#pragma once

#include <vector>

#include "tools/soundgen/Synth.h"

struct Chirp {
    double start = 0.0, length = 0.1; // seconds
    double fromHz = 3000.0, toHz = 3000.0;
    double arch = 0.0; // a rise in the middle, as a fraction of the pitch
    double vibratoHz = 0.0, vibratoDepth = 0.0;
    double gain = 1.0;
    double harmonic = 0.05;
    double breath = 0.0;
};

// Adds the chirp to out (growing it when needed), with pitch scaled by pitch.
void Sing(std::vector<float>& out, const Chirp& chirp, double pitch, Rng& rng);

// The calls, each as a list of chirps from time 0.
std::vector<Chirp> ThrushChirps(Rng& rng);
std::vector<Chirp> TitChirps(int pairs);
std::vector<Chirp> ChiffchaffChirps(int notes);
std::vector<Chirp> RobinChirps(Rng& rng);
