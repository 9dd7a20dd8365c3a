// RAR 2.0 audio prediction and weight adaptation.
#include "core/RarAudioPredictor.h"

#include <cstdlib>
#include <cstring>

int RarAudioPredictor::Predict(ChannelState& v) {
    ++v.byteCount;
    v.d[3] = v.d[2];
    v.d[2] = v.d[1];
    v.d[1] = v.lastDelta - v.d[0];
    v.d[0] = v.lastDelta;
    const int sum = 8 * v.lastByte + v.k[0] * v.d[0] + v.k[1] * v.d[1] + v.k[2] * v.d[2] + v.k[3] * v.d[3] +
                    v.k[4] * channelDelta;
    return (sum >> 3) & 0xFF;
}

void RarAudioPredictor::Learn(ChannelState& v, int delta, int byte) {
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
    if ((v.byteCount & 0x1F) != 0) return;
    // Every 32 bytes the weight whose change would have erred least moves one step.
    int best = 0;
    for (int i = 1; i < 11; ++i)
        if (v.errors[i] < v.errors[best]) best = i;
    std::memset(v.errors, 0, sizeof v.errors);
    if (best == 0) return;
    std::int32_t& weight = v.k[(best - 1) / 2];
    if (best & 1) {
        if (weight >= -16) --weight;
    } else if (weight < 16) {
        ++weight;
    }
}

std::uint8_t RarAudioPredictor::Decode(int channel, int delta) {
    ChannelState& v = channels[channel];
    const int byte = (Predict(v) - delta) & 0xFF;
    Learn(v, delta, byte);
    return static_cast<std::uint8_t>(byte);
}

int RarAudioPredictor::Encode(int channel, std::uint8_t byte) {
    ChannelState& v = channels[channel];
    const int delta = (Predict(v) - byte) & 0xFF;
    Learn(v, delta, byte);
    return delta;
}
