// Ogg Vorbis from memory through libvorbisfile: a check that the bytes are whole Ogg
// pages ending with an end-of-stream page (so a truncated file is refused), and a
// decoder that reads float frames in order and can rewind without a gap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vorbis/vorbisfile.h>

// True when data is a sequence of complete Ogg pages whose last page ends a stream.
bool IsCompleteOggStream(const std::uint8_t* data, std::size_t size);

class OggDecoder {
public:
    OggDecoder() = default;
    ~OggDecoder();
    OggDecoder(const OggDecoder&) = delete;
    OggDecoder& operator=(const OggDecoder&) = delete;

    // Opens the bytes, which must outlive the decoder. Mono or stereo only.
    bool Open(const std::uint8_t* data, std::size_t size);
    int Channels() const { return channels; }
    int Rate() const { return rate; }

    // Decodes up to maxFrames frames as interleaved floats with Channels() values per
    // frame. Returns the frames written: 0 at the end of the data, -1 on a decoding error.
    long Read(float* out, long maxFrames);
    // Back to the first frame.
    bool Rewind();

private:
    struct Memory {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::size_t position = 0;
    };
    static std::size_t ReadCallback(void* out, std::size_t size, std::size_t count, void* source);
    static int SeekCallback(void* source, ogg_int64_t offset, int whence);
    static long TellCallback(void* source);

    Memory memory;
    OggVorbis_File file{};
    bool open = false;
    int channels = 0;
    int rate = 0;
};
