// Mixing of samples and streams with linear interpolation between source frames.
#include "platform/audio/Channel.h"

#include <cmath>

namespace {

// Plays one voice by stepping a fractional position through its source and adding the interpolated
// frames to a stereo block. MixChannel reads neighbouring frames from a whole sample through
// SampleFrame, or from a stream, where FillStream first decodes far enough ahead and StreamFrame
// looks them up relative to start. After the block TrimStream moves start forward. A looping
// sample wraps its position, while a looping stream's position keeps growing until Restart.
constexpr long kDecodeFrames = 4096;

struct Frame {
    float left = 0.0f, right = 0.0f;
};

Frame Read(const float* values, int channels) {
    return channels == 1 ? Frame{values[0], values[0]} : Frame{values[0], values[1]};
}

// Decodes until the frame at index is buffered or the stream ends; a looping stream
// rewinds at its end and goes on. Counts the ends passed into ends.
void FillStream(StreamBuffer& s, bool loop, std::int64_t index, int& ends) {
    const int channels = s.decoder->Channels();
    while (!s.finished && s.End() <= index) {
        // The buffer grows by a full request so the decoder can write in place, then shrinks to
        // what came: 1000 stereo frames leave 2000 new values, an end or error leaves none.
        const std::size_t old = s.frames.size();
        s.frames.resize(old + static_cast<std::size_t>(kDecodeFrames * channels));
        const long got = s.decoder->Read(s.frames.data() + old, kDecodeFrames);
        s.frames.resize(old + static_cast<std::size_t>(got > 0 ? got * channels : 0));
        if (got > 0) {
            s.passFrames += got;
            continue;
        }
        ++ends;
        // A pass without a single frame would loop for ever: it ends the stream.
        if (got < 0 || !loop || s.passFrames == 0 || !s.decoder->Rewind()) s.finished = true;
        s.passFrames = 0;
    }
}

Frame StreamFrame(const StreamBuffer& s, std::int64_t index) {
    if (index < s.start || index >= s.End()) return {};
    const int channels = s.decoder->Channels();
    return Read(s.frames.data() + (index - s.start) * channels, channels);
}

// Drops the frames before index, keeping the buffer small.
void TrimStream(StreamBuffer& s, std::int64_t index) {
    const std::int64_t drop = index - s.start;
    // Erasing shifts the remaining frames, so it waits until 4096 have piled up. The frame at
    // index stays, as the next block starts there.
    if (drop < kDecodeFrames) return;
    const int channels = s.decoder->Channels();
    s.frames.erase(s.frames.begin(), s.frames.begin() + drop * channels);
    s.start = index;
}

// With 1000 frames, index 1000 gives frame 0 when looping, which joins the end to the start, and
// silence otherwise.
Frame SampleFrame(const PcmSound& pcm, std::size_t index, bool loop) {
    const std::size_t frames = pcm.Frames();
    if (index >= frames) {
        if (!loop) return {};
        index %= frames;
    }
    return Read(pcm.data.data() + index * pcm.channels, pcm.channels);
}

} // namespace

std::int64_t StreamBuffer::End() const {
    return start + static_cast<std::int64_t>(frames.size() / static_cast<std::size_t>(decoder->Channels()));
}

void Channel::Restart() {
    position = 0.0;
    gainSet = false;
    if (!stream) return;
    stream->frames.clear();
    stream->start = 0;
    stream->passFrames = 0;
    // A failed rewind leaves an empty, finished stream, which MixChannel stops after one silent
    // frame. The playing state is not touched here.
    stream->finished = !stream->decoder->Rewind();
}

int MixChannel(Channel& channel, const float gain[2], float* out, int frames, int outputRate) {
    int ends = 0;
    if (channel.state != BASS_ACTIVE_PLAYING || frames <= 0) return ends;
    if (!channel.gainSet) {
        channel.lastGain[0] = gain[0];
        channel.lastGain[1] = gain[1];
        channel.gainSet = true;
    }
    const double step = static_cast<double>(channel.freq) / outputRate;
    const float rampL = (gain[0] - channel.lastGain[0]) / static_cast<float>(frames);
    const float rampR = (gain[1] - channel.lastGain[1]) / static_cast<float>(frames);
    float gl = channel.lastGain[0], gr = channel.lastGain[1];
    const std::size_t sampleFrames = channel.pcm ? channel.pcm->Frames() : 0;

    for (int k = 0; k < frames; ++k) {
        const auto index = static_cast<std::int64_t>(channel.position);
        const auto t = static_cast<float>(channel.position - static_cast<double>(index));
        Frame a, b;
        if (channel.pcm) {
            a = SampleFrame(*channel.pcm, static_cast<std::size_t>(index), channel.loop);
            b = SampleFrame(*channel.pcm, static_cast<std::size_t>(index + 1), channel.loop);
        } else {
            FillStream(*channel.stream, channel.loop, index + 1, ends);
            a = StreamFrame(*channel.stream, index);
            b = StreamFrame(*channel.stream, index + 1);
        }
        // Stepped before use: going from 0.2 to 0.6 over 4 frames gives 0.3, 0.4, 0.5 and 0.6, so
        // the last frame lands on the new gain.
        gl += rampL;
        gr += rampR;
        out[2 * k] += gl * (a.left + (b.left - a.left) * t);
        out[2 * k + 1] += gr * (a.right + (b.right - a.right) * t);
        channel.position += step;

        if (channel.pcm) {
            if (channel.position < static_cast<double>(sampleFrames)) continue;
            ++ends;
            if (channel.loop) {
                // Keeps the overshoot: position 1000.5 in 1000 frames goes on at 0.5, so the rate
                // holds across the seam.
                channel.position = std::fmod(channel.position, static_cast<double>(sampleFrames));
                continue;
            }
        } else {
            // The decoder finishes ahead of playback, so the buffered frames must be played out
            // before the channel stops.
            if (!channel.stream->finished || channel.position < static_cast<double>(channel.stream->End()))
                continue;
        }
        channel.state = BASS_ACTIVE_STOPPED;
        break;
    }
    if (channel.stream) TrimStream(*channel.stream, static_cast<std::int64_t>(channel.position));
    // Taken from gain rather than gl and gr, so rounding in the summed ramp does not carry into
    // the next block.
    channel.lastGain[0] = gain[0];
    channel.lastGain[1] = gain[1];
    return ends;
}
