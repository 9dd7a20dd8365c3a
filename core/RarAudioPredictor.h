// The multimedia mode's per-channel byte predictor of RAR 2.0: five adaptive weights
// over the last deltas of the channel and the last delta of the previous channel.
// The decoder turns deltas into bytes with it, our packer bytes into deltas.
#pragma once

#include <cstdint>

class RarAudioPredictor {
public:
    static constexpr int kMaxChannels = 4;

    void Reset() { *this = RarAudioPredictor{}; }
    std::uint8_t Decode(int channel, int delta) {
        return static_cast<std::uint8_t>(Step(channels[channel], channelDelta, [delta](int prediction) {
                                             return Pair{delta, (prediction - delta) & 0xFF};
                                         }).byte);
    }
    // Decodes `count` deltas of consecutive channels from `channel` on (wrapping at
    // `channels`) into out; returns the channel after the last.
    int DecodeRun(int channel, int channels, const std::uint8_t* deltas, int count, std::uint8_t* out);
    int Encode(int channel, std::uint8_t byte) {
        return Step(channels[channel], channelDelta,
                    [byte](int prediction) {
                        return Pair{(prediction - byte) & 0xFF, byte};
                    })
            .delta;
    }

private:
    static constexpr std::uint32_t kAdaptEvery = 32; // bytes of a channel

    struct ChannelState {
        std::int32_t k[5];
        std::int32_t d[3]; // D1 to D3 of the last byte; its D4 was the D3 before
        std::int32_t lastDelta;
        std::uint32_t byteCount;
        std::int32_t lastByte;
        // What the weights adapt to, kept per byte since they last adapted: the delta times
        // 8 and the five terms the weights multiply (D1 to D4, the channel delta).
        std::int16_t scaled[kAdaptEvery];
        std::int16_t terms[5][kAdaptEvery];
    };
    struct Pair {
        int delta, byte;
    };

    // One byte of a channel: its deltas move on (D4 = D3, D3 = D2, D2 = last delta - D1,
    // D1 = last delta), the byte is predicted from them, `resolve` turns the prediction
    // into the delta and byte, and both are kept for the weights to adapt to.
    template <class Resolve> static Pair Step(ChannelState& v, std::int32_t& channelDelta, Resolve resolve) {
        const std::int32_t d[4] = {v.lastDelta, v.lastDelta - v.d[0], v.d[1], v.d[2]};
        const int sum = 8 * v.lastByte + v.k[0] * d[0] + v.k[1] * d[1] + v.k[2] * d[2] + v.k[3] * d[3] +
                        v.k[4] * channelDelta;
        const Pair p = resolve((sum >> 3) & 0xFF);
        const std::uint32_t at = v.byteCount++ % kAdaptEvery;
        v.scaled[at] = static_cast<std::int16_t>(static_cast<std::int8_t>(p.delta) * 8);
        for (int i = 0; i < 4; ++i)
            v.terms[i][at] = static_cast<std::int16_t>(d[i]);
        v.terms[4][at] = static_cast<std::int16_t>(channelDelta);
        v.d[0] = d[0];
        v.d[1] = d[1];
        v.d[2] = d[2];
        v.lastDelta = channelDelta = static_cast<std::int8_t>(p.byte - v.lastByte);
        v.lastByte = p.byte;
        if (at == kAdaptEvery - 1) Adapt(v);
        return p;
    }

    static void Adapt(ChannelState& v);

    ChannelState channels[kMaxChannels] = {};
    std::int32_t channelDelta = 0; // last delta of the previous channel's byte
};
