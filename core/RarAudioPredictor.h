// The multimedia mode's per-channel byte predictor of RAR 2.0: five adaptive weights
// over the last deltas of the channel and the last delta of the previous channel.
// The decoder turns deltas into bytes with it, our packer bytes into deltas.
#pragma once

#include <cstdint>

class RarAudioPredictor {
public:
    static constexpr int kMaxChannels = 4;

    void Reset() { *this = RarAudioPredictor{}; }
    std::uint8_t Decode(int channel, int delta);
    int Encode(int channel, std::uint8_t byte);

private:
    struct ChannelState {
        std::int32_t k[5];
        std::int32_t d[4];
        std::int32_t lastDelta;
        std::uint32_t errors[11];
        std::uint32_t byteCount;
        std::int32_t lastByte;
    };

    int Predict(ChannelState& v);
    void Learn(ChannelState& v, int delta, int byte);

    ChannelState channels[kMaxChannels] = {};
    std::int32_t channelDelta = 0; // last delta of the previous channel's byte
};
