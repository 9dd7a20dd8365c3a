// The RAR 2.0 decoder (unpack version 20): Huffman-coded literals and matches over a
// 1 MiB window with four remembered distances, the multimedia (audio) mode, table
// switches inside an entry, solid continuation, and the cipher for encrypted entries.
#pragma once

#include <cstdint>

#include "core/RarAudioPredictor.h"
#include "core/RarCipher.h"
#include "core/Records.h"

// Where one entry's bytes go. Only the wanted entry is copied out; earlier entries
// of a solid stream are decoded into the window alone.
struct UnpackOutput {
    std::uint8_t* buffer = nullptr;
    std::uint32_t unpackedSize = 0;
    std::uint32_t* position = nullptr; // bytes written so far
    bool wanted = false;
};

class RarDecoder {
public:
    static constexpr std::uint32_t kWindowSize = 0x100000;
    static constexpr std::uint32_t kWindowMask = kWindowSize - 1;

    // A new zero-filled window for the next stream (the walk allocates it per extraction).
    void AttachWindow(std::uint8_t* zeroedWindow);
    // Set by the walk for each entry: the packed bytes start at the archive's offset.
    void BeginEntry(MemoryFile* archive, std::uint32_t packedSize, int encryption);
    // Decodes the current entry into window and out. continuesSolid keeps the window,
    // tables and distances of the entry before. Returns false on data that cannot be
    // decoded (input exhausted, malformed table set); a true result still needs the
    // caller's size and CRC checks.
    bool UnpackEntry(const UnpackOutput& out, bool continuesSolid);
    // Reads up to count packed bytes (decrypting them when the entry is encrypted).
    // buffer needs room for count rounded up to 16 bytes.
    std::uint32_t ReadPackedBytes(std::uint8_t* buffer, std::uint32_t count);
    // Copies up to count bytes of a stored entry to dst through the input buffer, so
    // that a last partial cipher block never writes past dst. Returns the bytes copied.
    std::uint32_t CopyStoredBytes(std::uint8_t* dst, std::uint32_t count);

    RarCipher cipher;

private:
    static constexpr int kInputSize = 8192;
    static constexpr int kQuickBits = 10;

    struct DecodeTable {
        std::uint32_t count = 0;
        std::uint32_t limit[16] = {};
        std::uint32_t position[16] = {};
        std::uint16_t symbols[298] = {};
        std::uint16_t quick[1 << kQuickBits] = {}; // (length << 9) | symbol; 0 = walk the limits
    };

    void RefillInputBuffer(bool first);
    bool ReadHuffmanTables();
    bool ReadTrailingTables();
    static void BuildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, int count);
    void ResetUnpackState(bool continuesSolid);
    std::uint8_t DecodeAudioDelta(int delta);

    // 16 bits from the input position, most significant first.
    std::uint32_t PeekBits() const {
        const std::uint8_t* p = input + inAddr;
        const std::uint32_t v = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
        return (v >> (16 - inBit)) & 0xFFFF;
    }
    void SkipBits(int n) {
        n += inBit;
        inAddr += n >> 3;
        inBit = n & 7;
    }
    std::uint32_t ReadExtraBits(int n) {
        const std::uint32_t v = PeekBits() >> (16 - n);
        SkipBits(n);
        return v;
    }
    std::uint32_t DecodeSymbol(const DecodeTable& table);
    // The bits read have passed the end of the packed data.
    bool InputExhausted() const { return inAddr * 8 + inBit > readTop * 8; }
    void CopyMatch(std::uint32_t length, std::uint32_t distance);
    void Flush(const UnpackOutput& out);

    std::uint8_t* window = nullptr;
    std::uint32_t writePos = 0;
    std::uint32_t flushedPos = 0;
    std::uint32_t windowUsed = 0; // bytes from the window's start that may be nonzero
    std::uint8_t input[kInputSize + 64] = {};
    int inAddr = 0;
    int inBit = 0;
    int readTop = 0;
    std::int32_t bytesDue = 0;

    MemoryFile* archive = nullptr;
    std::uint32_t packedLeft = 0;
    int encryption = 0;

    std::uint32_t oldDist[4] = {};
    std::uint32_t oldDistPtr = 0;
    std::uint32_t lastDist = 0;
    std::uint32_t lastLength = 0;

    DecodeTable bitLengthTable, literalTable, distanceTable, repeatTable;
    DecodeTable audioTables[4];
    std::uint8_t previousLengths[257 * 4] = {};
    bool audioMode = false;
    int channelCount = 1;
    int currentChannel = 0;
    RarAudioPredictor predictor;
};

inline std::uint32_t RarDecoder::DecodeSymbol(const DecodeTable& table) {
    const std::uint32_t value = PeekBits() & 0xFFFE;
    const std::uint32_t quick = table.quick[value >> (16 - kQuickBits)];
    if (quick != 0) {
        SkipBits(static_cast<int>(quick >> 9));
        return quick & 511;
    }
    int i = 1;
    while (i < 15 && table.limit[i] <= value)
        ++i;
    SkipBits(i);
    std::uint32_t slot = table.position[i] + ((value - table.limit[i - 1]) >> (16 - i));
    if (slot >= table.count) slot = 0;
    return table.symbols[slot];
}
