// Helpers of the sound tests: Ogg Vorbis fixtures made from tones, OpenAL Soft's
// wave-file output set up through its environment, and level measurements on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sine tone of the given amplitude, frames long at 44100 Hz, mono or stereo; with
// stereo, right holds its own frequency (0: silent right channel).
std::vector<std::uint8_t> ToneOgg(double seconds, double frequency, double amplitude, int channels = 1,
                                  double rightFrequency = 0.0);

// Points OpenAL Soft at its wave-file writer (16-bit stereo, 44100 Hz) writing to path.
// Must run before the first OpenAL call of the process.
void UseWaveFileOutput(const std::string& path);

struct WaveCapture {
    int rate = 0;
    std::vector<float> left, right;
    bool Load(const std::string& path);
    // Root mean square of one side (0 left, 1 right) over [begin, end) seconds.
    double Rms(int side, double begin, double end) const;
    double Seconds() const { return rate ? static_cast<double>(left.size()) / rate : 0.0; }
    // The first time at which a 10 ms window of either side rises above level.
    double FirstSoundAbove(double level) const;
};

void SleepSeconds(double seconds);
