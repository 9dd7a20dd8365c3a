// libvorbisfile over a block of memory, with a page-by-page check of the container.
#include "platform/audio/OggDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Checks Ogg data by hopping from page to page, and decodes it by letting vorbisfile read a memory
// block as if it were a file. The three callbacks share one Memory, whose position is the file
// pointer. Open sets this up and fixes the channel count; Read and Rewind fail until it has opened
// the data.
constexpr std::size_t kPageHeaderSize = 27;
constexpr std::uint8_t kEndOfStream = 0x04;

} // namespace

bool IsCompleteOggStream(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return false;
    std::size_t offset = 0;
    std::uint8_t lastFlags = 0;
    while (offset < size) {
        if (size - offset < kPageHeaderSize) return false;
        const std::uint8_t* page = data + offset;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return false;
        const std::size_t segments = page[26];
        if (size - offset < kPageHeaderSize + segments) return false;
        std::size_t body = 0;
        // Each table byte is one segment's length: segments of 255 and 10 make a body of 265 and a
        // page of 27 + 2 + 265 = 294 bytes.
        for (std::size_t i = 0; i < segments; ++i)
            body += page[kPageHeaderSize + i];
        const std::size_t pageSize = kPageHeaderSize + segments + body;
        if (size - offset < pageSize) return false;
        // Overwritten by each page, so the flags of the last one decide the result.
        lastFlags = page[5];
        offset += pageSize;
    }
    return (lastFlags & kEndOfStream) != 0;
}

OggDecoder::~OggDecoder() {
    if (open) ov_clear(&file);
}

bool OggDecoder::Open(const std::uint8_t* data, std::size_t size) {
    if (open || !data) return false;
    memory = Memory{data, size, 0};
    const ov_callbacks callbacks{ReadCallback, SeekCallback, nullptr, TellCallback};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) return false;
    open = true;
    const vorbis_info* info = ov_info(&file, -1);
    // A refusal here leaves open true, so the destructor still clears the file and a second Open
    // is refused; channels stays 0, which makes Read return -1.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1000 || info->rate > 192000)
        return false;
    channels = info->channels;
    rate = static_cast<int>(info->rate);
    return true;
}

long OggDecoder::Read(float* out, long maxFrames) {
    if (!open || channels == 0) return -1;
    long done = 0;
    // vorbisfile may hand over fewer frames than asked, so this goes on until the request is
    // filled or the data ends.
    while (done < maxFrames) {
        float** planes = nullptr;
        int section = 0;
        const long got =
            ov_read_float(&file, &planes, static_cast<int>(std::min(maxFrames - done, 4096L)), &section);
        if (got == OV_HOLE) continue; // a damaged page is skipped, as vorbisfile does
        if (got < 0) return -1;
        if (got == 0) break;
        // A chained file may change its layout; only the first section's is played.
        const vorbis_info* info = ov_info(&file, -1);
        if (!info || info->channels != channels) return -1;
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c)
                out[(done + f) * channels + c] = planes[c][f];
        done += got;
    }
    return done;
}

bool OggDecoder::Rewind() {
    return open && ov_pcm_seek(&file, 0) == 0;
}

std::size_t OggDecoder::ReadCallback(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    if (size == 0) return 0;
    // Whole items only, with a division so that size * count cannot overflow: 10 bytes left and
    // items of 4 give at most 2.
    const std::size_t items = std::min(count, (m->size - m->position) / size);
    std::memcpy(out, m->data + m->position, items * size);
    m->position += items * size;
    return items;
}

int OggDecoder::SeekCallback(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->position)
                             : whence == SEEK_END ? static_cast<ogg_int64_t>(m->size)
                                                  : -1;
    if (base < 0) return -1;
    const ogg_int64_t target = base + offset;
    // The end itself is a valid target: vorbisfile seeks there and asks for the position to learn
    // the length.
    if (target < 0 || target > static_cast<ogg_int64_t>(m->size)) return -1;
    m->position = static_cast<std::size_t>(target);
    return 0;
}

long OggDecoder::TellCallback(void* source) {
    return static_cast<long>(static_cast<Memory*>(source)->position);
}
