// libvorbisenc's analysis loop: headers first, then blocks of PCM, each page appended
// to the output as it completes.
#include "tools/soundgen/OggEncoder.h"

#include <vorbis/vorbisenc.h>

namespace {

// The page only points into memory held by the stream, so its bytes are copied before the next
// libogg call can reuse them.
void Append(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Drains every finished block into pages.
void Flush(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream,
           std::vector<std::uint8_t>& out) {
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        // No packet is taken here because the bitrate manager hands the packets out in the loop
        // below.
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            // Yields a page only once enough data has gathered; the rest waits in the stream for a
            // later call or the final flush.
            while (ogg_stream_pageout(&stream, &page))
                Append(out, page);
        }
    }
}

} // namespace

std::vector<std::uint8_t> EncodeOggVorbis(const float* interleaved, long frames, int channels, long rate,
                                          float quality) {
    std::vector<std::uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // On settings the encoder refuses, only info has been set up, so it alone is cleared and the
    // empty result signals the failure.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "fernmoor soundgen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x46524E4D);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    // Vorbis requires the three headers in this order, ahead of any audio.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces the headers out now, so that the audio begins on a fresh page as the format
    // demands.
    while (ogg_stream_flush(&stream, &page))
        Append(out, page);

    constexpr long kBlock = 4096;
    for (long done = 0; done < frames; done += kBlock) {
        // The last block may be short: 10000 frames go in as 4096, 4096 and 1808.
        const long count = frames - done < kBlock ? frames - done : kBlock;
        float** planes = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long f = 0; f < count; ++f)
            for (int c = 0; c < channels; ++c)
                planes[c][f] = interleaved[(done + f) * channels + c];
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        Flush(dsp, block, stream, out);
    }
    // Writing zero frames marks the end of the stream. It must follow all the PCM, and the Flush
    // after it drains the blocks still held back.
    vorbis_analysis_wrote(&dsp, 0);
    Flush(dsp, block, stream, out);
    while (ogg_stream_flush(&stream, &page))
        Append(out, page);

    // Torn down in reverse order of setup, since the block and the encoder state still refer to
    // info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
