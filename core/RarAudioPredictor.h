// The multimedia mode's per-channel byte predictor of RAR 2.0: five adaptive weights
// over the last deltas of the channel and the last delta of the previous channel.
// The decoder turns deltas into bytes with it, our packer bytes into deltas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

class RarAudioPredictor {
public:
    static constexpr int kMaxChannels = 4;

    void Reset() { *this = RarAudioPredictor{}; }
    // Decodes up to `count` bytes of consecutive channels from `channel` on (wrapping at
    // `channelCount`) into out, each from the delta next(c) gives for its channel c (a
    // std::integral_constant where the channel is known when compiled); a negative delta
    // ends the run before its byte. Returns the bytes decoded; channel moves on past them.
    template <class Next> int DecodeRun(int& channel, int channelCount, int count, std::uint8_t* out, Next next);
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
    // DecodeRun for a channel count known when compiled, from channel 0 on, in whole frames
    // of a byte per channel.
    template <int Channels, class Next, std::size_t... S>
    int DecodeFrames(int count, std::uint8_t* out, Next& next, std::index_sequence<S...>);
    template <class Next> int DecodeFrames(int channelCount, int count, std::uint8_t* out, Next& next);
    // DecodeRun byte by byte.
    template <class Next> int DecodeBytes(int& channel, int channelCount, int count, std::uint8_t* out, Next& next);

    static void Adapt(Record& r);

    ChannelState channels[kMaxChannels] = {};
    std::int32_t channelDelta = 0; // last delta of the previous channel's byte
};

// The bytes up to the next one of channel 0 one by one, then whole frames, then the rest.
template <class Next>
int RarAudioPredictor::DecodeRun(int& channel, int channelCount, int count, std::uint8_t* out, Next next) {
    const int head = std::min(count, (channelCount - channel) % channelCount);
    const int done = DecodeBytes(channel, channelCount, head, out, next);
    if (done < head) return done;
    const int frames = DecodeFrames(channelCount, count - done, out + done, next);
    if (frames < (count - done) / channelCount * channelCount) {
        channel = frames % channelCount;
        return done + frames;
    }
    return done + frames + DecodeBytes(channel, channelCount, count - done - frames, out + done + frames, next);
}

template <class Next>
int RarAudioPredictor::DecodeFrames(int channelCount, int count, std::uint8_t* out, Next& next) {
    switch (channelCount) {
    case 1: return DecodeFrames<1>(count, out, next, std::make_index_sequence<1>());
    case 2: return DecodeFrames<2>(count, out, next, std::make_index_sequence<2>());
    case 3: return DecodeFrames<3>(count, out, next, std::make_index_sequence<3>());
    default: return DecodeFrames<4>(count, out, next, std::make_index_sequence<4>());
    }
}

// The channels are template constants, so each one's changing state has a fixed place in
// locals.
template <int Channels, class Next, std::size_t... S>
int RarAudioPredictor::DecodeFrames(int count, std::uint8_t* out, Next& next, std::index_sequence<S...>) {
    Live live[Channels] = {channels[S].live...};
    std::int32_t previous = channelDelta;
    int i = 0;
    const auto decode = [&](auto c) {
        const int delta = next(c);
        if (delta < 0) return false;
        out[i++] = DecodeByte(live[c], channels[c].record, previous, delta);
        return true;
    };
    while (i + Channels <= count && (decode(std::integral_constant<int, S>()) && ...)) {
    }
    ((channels[S].live = live[S]), ...);
    channelDelta = previous;
    return i;
}

template <class Next>
int RarAudioPredictor::DecodeBytes(int& channel, int channelCount, int count, std::uint8_t* out, Next& next) {
    for (int i = 0; i < count; ++i) {
        const int delta = next(channel);
        if (delta < 0) return i;
        ChannelState& c = channels[channel];
        out[i] = DecodeByte(c.live, c.record, channelDelta, delta);
        channel = channel + 1 == channelCount ? 0 : channel + 1;
    }
    return count;
}
