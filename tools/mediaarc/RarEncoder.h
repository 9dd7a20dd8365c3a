// Our RAR 2.0 packer (the bitstream of unpack version 20). LZ77 over the 1 MiB window
// with hash chains and a cost-driven optimal parse that uses the remembered distances,
// Huffman tables built per block, and the multimedia mode where audio-like data pays
// for it. Successive entries of a solid archive continue one stream.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RarAudioPredictor.h"
#include "tools/mediaarc/BitWriter.h"

class RarEncoder {
public:
    // Packs size bytes as one entry. continuesStream keeps the window, distances,
    // tables and audio state of the entry before (the solid flag 0x10).
    std::vector<std::uint8_t> EncodeEntry(const std::uint8_t* data, std::size_t size, bool continuesStream);

    // What the decoder carries from one table set and one entry to the next.
    struct StreamState {
        std::uint32_t oldDist[4] = {};
        std::uint32_t oldDistPtr = 0;
        std::uint32_t lastDist = 0;
        std::uint32_t lastLength = 0;
        std::uint8_t previousLengths[257 * 4] = {};
        std::uint8_t codeLengths[257 * 4] = {}; // of the current table set
        bool haveTables = false;
        bool audioMode = false;
        int channelCount = 1;
        int currentChannel = 0;
        RarAudioPredictor predictor;
    };

private:
    StreamState stream;
    std::vector<std::uint8_t> history; // the stream's last bytes before this entry, up to 1 MiB
};
