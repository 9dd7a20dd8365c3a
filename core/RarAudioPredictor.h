// The multimedia mode's per-channel byte predictor of RAR 2.0: five adaptive weights
// over the last deltas of the channel and the last delta of the previous channel.
// The decoder turns deltas into bytes with it, our packer bytes into deltas.
#pragma once

#include <cstdint>
#include <utility>

class RarAudioPredictor {
public:
    static constexpr int kMaxChannels = 4;

    void Reset() { *this = RarAudioPredictor{}; }
    // Decodes `count` deltas of consecutive channels from `channel` on (wrapping at
    // `channels`) into out; returns the channel after the last.
    int DecodeRun(int channel, int channels, const std::uint8_t* deltas, int count, std::uint8_t* out);
    int Encode(int channel, std::uint8_t byte) {
        return Step(channels[channel].live, channels[channel].record, channelDelta,
                    [byte](int prediction) {
                        return Pair{(prediction - byte) & 0xFF, byte};
                    })
            .delta;
    }

private:
    static constexpr std::uint32_t kAdaptEvery = 32; // bytes of a channel

    // What changes with every byte of a channel: its latest byte delta E1, its last byte
    // and its byte count. A run keeps these in locals.
    struct Live {
        std::int32_t e1;
        std::int32_t lastByte;
        std::uint32_t byteCount;
    };
    // What the weights adapt to and the weights themselves. The prediction's terms D1 to
    // D4 are E1, E1 - E2, E2 - E3 and E3 - E4 of the channel's last four byte deltas (E1
    // the latest), so the prediction weighs the deltas alone by the factors (K1 + K2,
    // K3 - K2, K4 - K3, -K4, K5), worked out when K changes.
    struct Record {
        std::int32_t k[5];
        std::int32_t factor[5];
        // Per byte since the weights last adapted: the coded delta, the previous channel's
        // delta, and E1, after the E1 of the three bytes before; so latest[at] to
        // latest[at + 2] are E4 to E2 of the byte at `at`.
        std::int8_t coded[kAdaptEvery];
        std::int16_t cross[kAdaptEvery];
        std::int16_t latest[3 + kAdaptEvery];
    };
    struct ChannelState {
        Live live;
        Record record;
    };
    struct Pair {
        int delta, byte;
    };

    // One byte of a channel: the byte is predicted from its deltas, `resolve` turns the
    // prediction into the delta and byte, the terms are kept for the weights to adapt to
    // and the deltas move on.
    template <class Resolve>
    static Pair Step(Live& v, Record& r, std::int32_t& channelDelta, Resolve resolve) {
        const std::uint32_t at = v.byteCount++ % kAdaptEvery;
        const std::int16_t* const e = r.latest + at;
        const int sum = 8 * v.lastByte + r.factor[0] * v.e1 + r.factor[1] * e[2] + r.factor[2] * e[1] +
                        r.factor[3] * e[0] + r.factor[4] * channelDelta;
        const Pair p = resolve((sum >> 3) & 0xFF);
        r.coded[at] = static_cast<std::int8_t>(p.delta);
        r.cross[at] = static_cast<std::int16_t>(channelDelta);
        r.latest[3 + at] = static_cast<std::int16_t>(v.e1);
        v.e1 = channelDelta = static_cast<std::int8_t>(p.byte - v.lastByte);
        v.lastByte = p.byte;
        if (at == kAdaptEvery - 1) Adapt(r);
        return p;
    }
    // Decodes one delta into a byte.
    static std::uint8_t DecodeByte(Live& v, Record& r, std::int32_t& channelDelta, int delta) {
        return static_cast<std::uint8_t>(Step(v, r, channelDelta, [delta](int prediction) {
                                             return Pair{delta, (prediction - delta) & 0xFF};
                                         }).byte);
    }
    // DecodeRun for a channel count known when compiled, from channel 0 on; returns the
    // bytes decoded (whole frames of a byte per channel).
    template <int Channels, std::size_t... S>
    int DecodeFrames(const std::uint8_t* deltas, int count, std::uint8_t* out, std::index_sequence<S...>);
    // DecodeRun byte by byte.
    int DecodeBytes(int channel, int channelCount, const std::uint8_t* deltas, int count, std::uint8_t* out);

    static void Adapt(Record& r);

    ChannelState channels[kMaxChannels] = {};
    std::int32_t channelDelta = 0; // last delta of the previous channel's byte
};
