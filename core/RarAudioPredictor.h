// The multimedia mode's per-channel byte predictor of RAR 2.0: five adaptive weights
// over the last deltas of the channel and the last delta of the previous channel.
// The decoder turns deltas into bytes with it, our packer bytes into deltas.
#pragma once

#include <cstdint>
#include <cstdlib>

class RarAudioPredictor {
public:
    static constexpr int kMaxChannels = 4;

    void Reset() { *this = RarAudioPredictor{}; }
    std::uint8_t Decode(int channel, int delta) {
        ChannelState& v = channels[channel];
        const int byte = (Predict(v) - delta) & 0xFF;
        Learn(v, delta, byte);
        return static_cast<std::uint8_t>(byte);
    }
    int Encode(int channel, std::uint8_t byte) {
        ChannelState& v = channels[channel];
        const int delta = (Predict(v) - byte) & 0xFF;
        Learn(v, delta, byte);
        return delta;
    }

private:
    struct ChannelState {
        std::int32_t k[5];
        std::int32_t d[4];
        std::int32_t lastDelta;
        std::uint32_t errors[11];
        std::uint32_t byteCount;
        std::int32_t lastByte;
    };

    int Predict(ChannelState& v) const {
        ++v.byteCount;
        v.d[3] = v.d[2];
        v.d[2] = v.d[1];
        v.d[1] = v.lastDelta - v.d[0];
        v.d[0] = v.lastDelta;
        const int sum = 8 * v.lastByte + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] +
                        v.k[3] * v.d[3] + v.k[4] * channelDelta;
        return (sum >> 3) & 0xFF;
    }

    void Learn(ChannelState& v, int delta, int byte) {
        const int scaled = static_cast<std::int8_t>(delta) * 8;
        // What a step of each weight would have changed, in the order the weights adapt.
        const int terms[5] = {v.d[0], v.d[1], v.d[2], v.d[3], channelDelta};
        v.errors[0] += static_cast<std::uint32_t>(std::abs(scaled));
        for (int i = 0; i < 5; ++i) {
            v.errors[1 + 2 * i] += static_cast<std::uint32_t>(std::abs(scaled - terms[i]));
            v.errors[2 + 2 * i] += static_cast<std::uint32_t>(std::abs(scaled + terms[i]));
        }
        v.lastDelta = channelDelta = static_cast<std::int8_t>(byte - v.lastByte);
        v.lastByte = byte;
        if ((v.byteCount & 0x1F) == 0) Adapt(v);
    }

    static void Adapt(ChannelState& v);

    ChannelState channels[kMaxChannels] = {};
    std::int32_t channelDelta = 0; // last delta of the previous channel's byte
};
