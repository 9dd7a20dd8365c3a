// One playing voice of the audio library: a channel of a decoded sample or a stream
// that decodes as it plays, with its state, loop flag, volume, pan and rate, and the
// software mixing of it into the stereo output.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Bass.h"
#include "platform/audio/OggDecoder.h"

// A sample decoded whole: interleaved float frames, mono or stereo.
struct PcmSound {
    std::vector<float> data;
    int channels = 1;
    int rate = 44100;
    std::size_t Frames() const { return data.size() / static_cast<std::size_t>(channels); }
};

// Frames of a stream decoded ahead of the play position. Positions count on across
// loops, so a looping stream wraps inside the buffer without a seam.
struct StreamBuffer {
    std::vector<std::uint8_t> owned; // the file's bytes for a stream made from a file
    std::unique_ptr<OggDecoder> decoder;
    std::vector<float> frames;   // interleaved, decoder->Channels() values per frame
    std::int64_t start = 0;      // position of frames[0]
    bool finished = false;       // the decoder reached its end (and did not loop) or failed
    std::int64_t passFrames = 0; // frames decoded since the last rewind
    std::int64_t End() const;
};

struct Channel {
    HSAMPLE sample = 0;                  // the owning sample; 0 for a stream
    std::shared_ptr<const PcmSound> pcm; // a sample's frames
    std::unique_ptr<StreamBuffer> stream;

    DWORD state = BASS_ACTIVE_STOPPED;
    bool loop = false;
    int volume = 100; // 0..100
    int pan = 0;      // -100 (left) .. 100 (right)
    int freq = 44100; // playback rate of the source frames
    double position = 0.0;
    float lastGain[2] = {0.0f, 0.0f};
    bool gainSet = false;

    int mode3d = 0;
    float minDistance = 1.0f, maxDistance = 1000.0f;
    int insideAngle = 360, outsideAngle = 360, outsideVolume = 100;
    BASS_3DVECTOR position3d{}, orientation3d{}, velocity3d{};

    bool IsStream() const { return stream != nullptr; }
    int SourceChannels() const { return pcm ? pcm->channels : stream->decoder->Channels(); }
    int SourceRate() const { return pcm ? pcm->rate : stream->decoder->Rate(); }
    // Back to the first frame (a stream rewinds its decoder).
    void Restart();
};

// Adds frames of the channel, scaled by gain (left, right), to out (stereo interleaved)
// at outputRate, advancing it. The gain moves from the last block's to this one's over
// the block, so changes never click. Returns how many times the channel reached its
// end (looping or stopping) during the block.
int MixChannel(Channel& channel, const float gain[2], float* out, int frames, int outputRate);
