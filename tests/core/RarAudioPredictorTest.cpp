// The audio predictor's runs against a plain model of the format's predictor, one byte
// at a time: every channel count, runs starting at every channel and of every length
// around whole frames, runs ended early, and channel counts that change between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/RarAudioPredictor.h"

namespace {

// Per channel: the deltas D1 to D4, the weights K1 to K5 and the eleven error sums, which
// grow with every byte; every 32 bytes of the channel the least sum moves its weight.
class PlainPredictor {
public:
    std::uint8_t Decode(int channel, int delta) {
        Channel& v = channels[channel];
        v.d[3] = v.d[2];
        v.d[2] = v.d[1];
        v.d[1] = v.lastDelta - v.d[0];
        v.d[0] = v.lastDelta;
        const int predicted = ((8 * v.lastByte + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] +
                                v.k[3] * v.d[3] + v.k[4] * channelDelta) >>
                               3) &
                              0xFF;
        const int byte = (predicted - delta) & 0xFF;
        const int scaled = static_cast<std::int8_t>(delta) * 8;
        const int terms[5] = {v.d[0], v.d[1], v.d[2], v.d[3], channelDelta};
        v.errors[0] += std::abs(scaled);
        for (int i = 0; i < 5; ++i) {
            v.errors[1 + 2 * i] += std::abs(scaled - terms[i]);
            v.errors[2 + 2 * i] += std::abs(scaled + terms[i]);
        }
        v.lastDelta = channelDelta = static_cast<std::int8_t>(byte - v.lastByte);
        v.lastByte = byte;
        if (++v.count % 32 == 0) Adapt(v);
        return static_cast<std::uint8_t>(byte);
    }

private:
    struct Channel {
        int k[5] = {}, d[4] = {}, errors[11] = {};
        int lastDelta = 0, lastByte = 0, count = 0;
    };

    static void Adapt(Channel& v) {
        int best = 0;
        for (int i = 1; i < 11; ++i)
            if (v.errors[i] < v.errors[best]) best = i;
        for (int& e : v.errors)
            e = 0;
        if (best == 0) return;
        int& k = v.k[(best - 1) / 2];
        if (best % 2 == 1 && k >= -16) --k;
        if (best % 2 == 0 && k < 16) ++k;
    }

    Channel channels[4];
    int channelDelta = 0;
};

// Deltas that keep the bytes near their predictions (so the weights settle) with a
// share of arbitrary ones (so they move again).
std::vector<int> Deltas(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int> v(n);
    for (int& d : v)
        d = rng() % 4 == 0 ? static_cast<int>(rng() % 256) : static_cast<int>(rng() % 7 + 253) % 256;
    return v;
}

// A part of the stream: runs of the given lengths with one channel count; a run's last
// delta may be refused (the stream's table switch), which ends it before its byte.
struct Part {
    int channels;
    std::vector<int> runs;
    bool endEarly = false;
};

struct StreamCase {
    const char* what;
    std::vector<Part> parts;
};

// Runs the parts through RarAudioPredictor and PlainPredictor side by side; each byte,
// the channel the run asks a delta for and where it ends must agree.
void ExpectSameBytes(const StreamCase& c) {
    RarAudioPredictor predictor;
    PlainPredictor plain;
    const std::vector<int> deltas = Deltas(4000, 11);
    std::size_t used = 0;
    int channel = 0, expectedChannel = 0;
    for (const Part& part : c.parts) {
        if (channel >= part.channels) channel = expectedChannel = 0;
        for (std::size_t r = 0; r < part.runs.size(); ++r) {
            const int length = part.runs[r];
            const int refused = part.endEarly && r + 1 == part.runs.size() ? length - 1 : length;
            std::vector<std::uint8_t> out(static_cast<std::size_t>(length) + 1, 0xEE);
            int asked = 0;
            const auto next = [&](auto which) {
                EXPECT_EQ(static_cast<int>(which), (expectedChannel + asked) % part.channels) << c.what;
                return asked == refused ? -1 : deltas[used + static_cast<std::size_t>(asked++)];
            };
            const int decoded = predictor.DecodeRun(channel, part.channels, length, out.data(), next);
            ASSERT_EQ(decoded, std::min(length, refused)) << c.what << ", run " << r;
            for (int i = 0; i < decoded; ++i)
                ASSERT_EQ(out[i], plain.Decode((expectedChannel + i) % part.channels, deltas[used + i]))
                    << c.what << ", run " << r << ", byte " << i;
            EXPECT_EQ(out[decoded], 0xEE) << c.what << ": nothing past the run is written";
            used += static_cast<std::size_t>(decoded);
            expectedChannel = (expectedChannel + decoded) % part.channels;
            ASSERT_EQ(channel, expectedChannel) << c.what << ", run " << r;
        }
    }
}

TEST(RarAudioPredictor, RunsGiveThePlainPredictorsBytes) {
    const std::vector<int> mixed = {1, 2, 3, 31, 32, 33, 64, 5, 0, 127, 4, 200};
    const StreamCase cases[] = {
        {"1 channel", {{1, mixed}}},
        {"2 channels", {{2, mixed}}},
        {"3 channels", {{3, mixed}}},
        {"4 channels", {{4, mixed}}},
        {"one byte at a time", {{3, std::vector<int>(150, 1)}}},
        {"2 channels, runs ended early", {{2, {10, 8}, true}, {2, {33, 1}, true}, {2, {40}, true}, {2, {64}}}},
        {"4 channels, runs ended early",
         {{4, {6}, true}, {4, {1}, true}, {4, {37, 30}, true}, {4, {31}, true}, {4, {90}}}},
        {"the channel count changes between runs",
         {{2, {45, 3}}, {4, {70}}, {3, {50, 11}}, {1, {40}}, {4, {33}, true}, {2, {100}}}},
    };
    for (const StreamCase& c : cases)
        ExpectSameBytes(c);
}

TEST(RarAudioPredictor, EncodingTheDecodedBytesGivesTheDeltasBack) {
    for (int channels = 1; channels <= 4; ++channels) {
        RarAudioPredictor decoder, encoder;
        const std::vector<int> deltas = Deltas(700, 5 + channels);
        std::vector<std::uint8_t> bytes(deltas.size());
        std::size_t at = 0;
        int channel = 0;
        const int decoded = decoder.DecodeRun(channel, channels, static_cast<int>(deltas.size()), bytes.data(),
                                              [&](auto) { return deltas[at++]; });
        ASSERT_EQ(decoded, static_cast<int>(deltas.size()));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(encoder.Encode(static_cast<int>(i % channels), bytes[i]), deltas[i])
                << channels << " channels, byte " << i;
    }
}

} // namespace
