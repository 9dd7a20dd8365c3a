/*
 * Makes the input of the sound tests and measures their output. ToneOgg computes sine samples and
 * encodes them, UseWaveFileOutput directs OpenAL Soft into a file, and WaveCapture reads that file
 * back into one float array per side for Rms and FirstSoundAbove. Load must succeed before a
 * measurement means anything, since times become sample indexes through the rate it reads.
 */
#include "tests/sound/AudioFixtures.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tools/soundgen/OggEncoder.h"

std::vector<std::uint8_t> ToneOgg(double seconds, double frequency, double amplitude, int channels,
                                  double rightFrequency) {
    const long rate = 44100;
    const auto frames = static_cast<long>(seconds * rate);
    // Samples are interleaved: 0.25 s gives 11025 frames, which is 22050 floats in stereo.
    std::vector<float> pcm(static_cast<std::size_t>(frames * channels));
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        pcm[i * channels] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * t));
        if (channels == 2)
            pcm[i * channels + 1] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * rightFrequency * t));
    }
    return EncodeOggVorbis(pcm.data(), frames, channels, rate, 0.6f);
}

void UseWaveFileOutput(const std::string& path) {
    const std::string conf = path + ".conf";
    std::ofstream out(conf);
    out << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
           "hrtf = false\noutput-limiter = false\ndither = false\n[wave]\nfile = "
        << path << "\n";
    // Closed here so the settings are on disk before OpenAL Soft opens the file named below.
    out.close();
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    // The last argument of 1 replaces a value already in the environment, so a developer's own
    // settings do not leak into the tests.
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
}

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    // The top byte is widened first, because shifting a value of 128 or more by 24 would not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

// Walks the RIFF chunks until the sound data. It returns false for a missing or foreign file, an
// unsupported format, or a file without a data chunk.
bool WaveCapture::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
    int format = 0, channels = 0, bits = 0;
    left.clear();
    right.clear();
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint8_t* chunk = bytes.data() + at;
        std::size_t size = U32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = static_cast<int>(U32(chunk + 12));
            bits = U16(chunk + 22);
            // The sub-format identifier starts 24 bytes into the chunk body, and its first two
            // bytes hold the plain format code.
            if (format == 0xFFFE && size >= 40) format = U16(chunk + 32); // extensible: the sub-format
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The writer fixes the size at close; a file still open reads to its end.
            if (size == 0 || at + 8 + size > bytes.size()) size = bytes.size() - at - 8;
            // Channels and bits are still 0 if no format chunk came first, so that order is
            // refused here as well.
            if (channels != 2 || !((format == 1 && bits == 16) || (format == 3 && bits == 32))) return false;
            const std::size_t frame = channels * bits / 8;
            // A partial frame at the end is dropped.
            for (std::size_t i = 0; i + frame <= size; i += frame) {
                const std::uint8_t* p = chunk + 8 + i;
                float l, r;
                if (format == 1) {
                    // The signed cast restores negative samples: 0xC000 becomes -16384, then -0.5.
                    l = static_cast<std::int16_t>(U16(p)) / 32768.0f;
                    r = static_cast<std::int16_t>(U16(p + 2)) / 32768.0f;
                } else {
                    std::memcpy(&l, p, 4);
                    std::memcpy(&r, p + 4, 4);
                }
                left.push_back(l);
                right.push_back(r);
            }
            return rate > 0;
        }
        // RIFF pads odd chunks to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

double WaveCapture::Rms(int side, double begin, double end) const {
    const std::vector<float>& v = side == 0 ? left : right;
    const auto a = static_cast<std::size_t>(std::max(0.0, begin) * rate);
    const auto b = std::min(v.size(), static_cast<std::size_t>(std::max(0.0, end) * rate));
    // An empty range, or one starting past the recording, counts as silence.
    if (b <= a) return 0.0;
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

double WaveCapture::FirstSoundAbove(double level) const {
    // Windows overlap by half. The result is the start of the window, so it can lie up to 10 ms
    // before the sound itself.
    for (double t = 0.0; t + 0.01 <= Seconds(); t += 0.005)
        if (Rms(0, t, t + 0.01) > level || Rms(1, t, t + 0.01) > level) return t;
    return -1.0;
}

void SleepSeconds(double seconds) {
    // Waits in real time for at least this long.
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
}
