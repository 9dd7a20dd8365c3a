// RAR 2.0 decoding: bit input, table sets, the symbol loop, audio prediction and the
// copy-out of the window. Every loop consumes input, and decoding stops once the
// bits read pass the end of the packed data, so no input makes it run unbounded.
#include "core/RarDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/MediaArchive.h"
#include "core/RarFormat.h"

using namespace rar20;

namespace {

constexpr int kKeepBytes = 32;      // tail of the input buffer kept by a refill
constexpr int kRefillAtLoop = 8162; // refill points, in input bytes
constexpr int kRefillAtTables = 8167;
constexpr int kRefillAtLength = 8187;
constexpr std::uint32_t kFlushMargin = 270; // longest match plus slack

} // namespace

void RarDecoder::AttachWindow(std::uint8_t* zeroedWindow) {
    window = zeroedWindow;
    windowUsed = 0;
}

void RarDecoder::BeginEntry(MemoryFile* file, std::uint32_t packedSize, int entryEncryption) {
    archive = file;
    packedLeft = packedSize;
    encryption = entryEncryption;
}

std::uint32_t RarDecoder::ReadPackedBytes(std::uint8_t* buffer, std::uint32_t count) {
    if (count > packedLeft) count = packedLeft;
    if (!archive || count == 0) return 0;
    if (ReadMemoryFile(archive, buffer, count) != count) return 0;
    packedLeft -= count;
    if (encryption >= 20)
        for (std::uint32_t i = 0; i < count; i += 16)
            cipher.DecryptCipherBlock(buffer + i);
    return count;
}

std::uint32_t RarDecoder::CopyStoredBytes(std::uint8_t* dst, std::uint32_t count) {
    std::uint32_t copied = 0;
    while (copied < count) {
        const std::uint32_t want = std::min<std::uint32_t>(kInputSize, (count - copied + 15) & ~15u);
        const std::uint32_t got = std::min(ReadPackedBytes(input, want), count - copied);
        if (got == 0) break;
        std::memcpy(dst + copied, input, got);
        copied += got;
    }
    return copied;
}

void RarDecoder::RefillInputBuffer(bool first) {
    if (first) {
        std::memset(input, 0, sizeof input);
        readTop = static_cast<int>(ReadPackedBytes(input, kInputSize));
        inAddr = 0;
        return;
    }
    const int tail = kInputSize - kKeepBytes;
    std::memmove(input, input + tail, kKeepBytes);
    std::memset(input + kKeepBytes, 0, sizeof input - kKeepBytes);
    inAddr -= tail;
    const int count = static_cast<int>(ReadPackedBytes(input + kKeepBytes, tail));
    readTop = count > 0 ? count + kKeepBytes : readTop - tail;
}

void RarDecoder::BuildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, int count) {
    std::uint32_t lengthCount[16] = {};
    for (int i = 0; i < count; ++i)
        ++lengthCount[lengths[i] & 15];
    lengthCount[0] = 0;
    table.count = static_cast<std::uint32_t>(count);
    table.limit[0] = 0;
    table.position[0] = 0;
    std::uint32_t n = 0;
    for (int i = 1; i < 16; ++i) {
        n = 2 * (n + lengthCount[i]);
        const std::uint32_t limit = n << (15 - i);
        table.limit[i] = limit > 0xFFFF ? 0xFFFF : limit;
        table.position[i] = table.position[i - 1] + lengthCount[i - 1];
    }
    std::uint32_t cursor[16];
    std::memcpy(cursor, table.position, sizeof cursor);
    std::memset(table.symbols, 0, sizeof table.symbols);
    for (int symbol = 0; symbol < count; ++symbol) {
        const int length = lengths[symbol] & 15;
        if (length != 0) table.symbols[cursor[length]++] = static_cast<std::uint16_t>(symbol);
    }
    // Codes of up to kQuickBits bits resolve from the top bits alone. The limits grow
    // with the length, so one sweep over the prefixes meets each length in turn.
    constexpr std::uint32_t kPrefixes = 1u << kQuickBits;
    std::uint32_t prefix = 0;
    for (int i = 1; i <= kQuickBits; ++i) {
        for (; prefix < kPrefixes && (prefix << (16 - kQuickBits)) < table.limit[i]; ++prefix) {
            const std::uint32_t value = prefix << (16 - kQuickBits);
            std::uint32_t slot = table.position[i] + ((value - table.limit[i - 1]) >> (16 - i));
            if (slot >= table.count) slot = 0;
            table.quick[prefix] = static_cast<std::uint16_t>(i << 9 | table.symbols[slot]);
        }
    }
    for (; prefix < kPrefixes; ++prefix)
        table.quick[prefix] = 0;
}

bool RarDecoder::ReadHuffmanTables() {
    if (inAddr > kRefillAtTables) RefillInputBuffer(false);
    const std::uint32_t peek = PeekBits();
    audioMode = (peek & 0x8000) != 0;
    if (!(peek & 0x4000)) std::memset(previousLengths, 0, sizeof previousLengths);
    SkipBits(2);
    int tableSize = kMainTableSize;
    if (audioMode) {
        channelCount = static_cast<int>((peek >> 12) & 3) + 1;
        if (currentChannel >= channelCount) currentChannel = 0;
        SkipBits(2);
        tableSize = kAudioCodes * channelCount;
    }
    std::uint8_t bitLengths[kBitLengthCodes];
    for (auto& length : bitLengths)
        length = static_cast<std::uint8_t>(ReadExtraBits(4));
    BuildDecodeTable(bitLengths, bitLengthTable, kBitLengthCodes);

    std::uint8_t lengths[kAudioCodes * kMaxChannels];
    for (int i = 0; i < tableSize;) {
        if (inAddr > kRefillAtLength) RefillInputBuffer(false);
        const std::uint32_t symbol = DecodeSymbol(bitLengthTable);
        if (symbol < 16) {
            lengths[i] = static_cast<std::uint8_t>((symbol + previousLengths[i]) & 15);
            ++i;
        } else if (symbol == 16) {
            if (i == 0) return false; // nothing to repeat
            for (std::uint32_t n = ReadExtraBits(2) + 3; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = lengths[i - 1];
        } else {
            const std::uint32_t zeros = symbol == 17 ? ReadExtraBits(3) + 3 : ReadExtraBits(7) + 11;
            for (std::uint32_t n = zeros; n > 0 && i < tableSize; --n)
                lengths[i++] = 0;
        }
    }
    if (audioMode) {
        for (int c = 0; c < channelCount; ++c)
            BuildDecodeTable(lengths + c * kAudioCodes, audioTables[c], kAudioCodes);
    } else {
        BuildDecodeTable(lengths, literalTable, kLiteralCodes);
        BuildDecodeTable(lengths + kLiteralCodes, distanceTable, kDistanceCodes);
        BuildDecodeTable(lengths + kLiteralCodes + kDistanceCodes, repeatTable, kRepeatCodes);
    }
    std::memcpy(previousLengths, lengths, static_cast<std::size_t>(tableSize));
    return true;
}

bool RarDecoder::ReadTrailingTables() {
    if (readTop < inAddr + 5) return true;
    if (audioMode) {
        if (DecodeSymbol(audioTables[currentChannel]) == kAudioTableSwitch) return ReadHuffmanTables();
    } else if (DecodeSymbol(literalTable) == kTableSwitch) {
        return ReadHuffmanTables();
    }
    return true;
}

void RarDecoder::ResetUnpackState(bool continuesSolid) {
    inAddr = 0;
    inBit = 0;
    if (continuesSolid) return;
    currentChannel = 0;
    predictor.Reset();
    std::memset(oldDist, 0, sizeof oldDist);
    oldDistPtr = 0;
    lastLength = 0;
    lastDist = 0;
    // A fresh stream sees zeros before its start; only the part written so far needs clearing.
    std::memset(window, 0, windowUsed);
    windowUsed = 0;
    std::memset(previousLengths, 0, sizeof previousLengths);
    writePos = 0;
    flushedPos = 0;
    audioMode = false;
    channelCount = 1;
    for (DecodeTable* table : {&literalTable, &distanceTable, &repeatTable, &audioTables[0], &audioTables[1],
                               &audioTables[2], &audioTables[3]})
        *table = DecodeTable{};
}

std::uint8_t RarDecoder::DecodeAudioDelta(int delta) {
    return predictor.Decode(currentChannel, delta);
}

void RarDecoder::CopyMatch(std::uint32_t length, std::uint32_t distance) {
    oldDist[oldDistPtr++ & 3] = distance;
    lastDist = distance;
    lastLength = length;
    bytesDue -= static_cast<std::int32_t>(length);
    std::uint32_t src = (writePos - distance) & kWindowMask;
    if (src + length < kWindowSize && writePos + length < kWindowSize) {
        std::uint8_t* dst = window + writePos;
        const std::uint8_t* from = window + src;
        if (distance >= length) {
            std::memmove(dst, from, length); // a distance near the window size reads just ahead
        } else {
            for (std::uint32_t i = 0; i < length; ++i) // overlapping: the pattern repeats
                dst[i] = from[i];
        }
        writePos += length;
        return;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        window[writePos] = window[src];
        writePos = (writePos + 1) & kWindowMask;
        src = (src + 1) & kWindowMask;
    }
}

void RarDecoder::Flush(const UnpackOutput& out) {
    const std::uint32_t end = writePos & kWindowMask;
    const std::uint32_t length = (end - flushedPos) & kWindowMask;
    if (out.wanted && length != 0) {
        if (static_cast<std::uint64_t>(*out.position) + length > out.unpackedSize) {
            bytesDue = -1;
        } else {
            std::uint8_t* dst = out.buffer + *out.position;
            if (flushedPos < end) {
                std::memcpy(dst, window + flushedPos, length);
            } else {
                const std::uint32_t first = kWindowSize - flushedPos;
                std::memcpy(dst, window + flushedPos, first);
                std::memcpy(dst + first, window, end);
            }
            *out.position += length;
        }
    }
    windowUsed = std::min<std::uint64_t>(kWindowSize, std::uint64_t(windowUsed) + length);
    flushedPos = end;
}

bool RarDecoder::UnpackEntry(const UnpackOutput& out, bool continuesSolid) {
    ResetUnpackState(continuesSolid);
    RefillInputBuffer(true);
    if (!continuesSolid && !ReadHuffmanTables()) return false;
    bytesDue = static_cast<std::int32_t>(out.unpackedSize) - 1;
    while (bytesDue >= 0) {
        writePos &= kWindowMask;
        if (inAddr > kRefillAtLoop) RefillInputBuffer(false);
        if (InputExhausted()) return false;
        if (((flushedPos - writePos) & kWindowMask) < kFlushMargin && flushedPos != writePos) {
            Flush(out);
            if (bytesDue < 0) break;
        }
        if (audioMode) {
            const std::uint32_t symbol = DecodeSymbol(audioTables[currentChannel]);
            if (symbol == kAudioTableSwitch) {
                if (!ReadHuffmanTables()) return false;
                continue;
            }
            window[writePos++] = DecodeAudioDelta(static_cast<int>(symbol));
            if (++currentChannel == channelCount) currentChannel = 0;
            --bytesDue;
            continue;
        }
        const std::uint32_t symbol = DecodeSymbol(literalTable);
        if (symbol < 256) {
            window[writePos++] = static_cast<std::uint8_t>(symbol);
            --bytesDue;
        } else if (symbol >= kLongMatch) {
            const std::uint32_t code = symbol - kLongMatch;
            std::uint32_t length = kLengthBase[code] + 3 + ReadExtraBits(kLengthBits[code]);
            const std::uint32_t distCode = DecodeSymbol(distanceTable);
            const std::uint32_t distance =
                kDistanceBase[distCode] + 1 + ReadExtraBits(kDistanceBits[distCode]);
            length += LongMatchBonus(distance);
            CopyMatch(length, distance);
        } else if (symbol == kTableSwitch) {
            if (!ReadHuffmanTables()) return false;
        } else if (symbol == kRepeatLast) {
            CopyMatch(lastLength, lastDist);
        } else if (symbol < kShortDistance) {
            const std::uint32_t distance = oldDist[(oldDistPtr - (symbol - kRepeatLast)) & 3];
            const std::uint32_t code = DecodeSymbol(repeatTable);
            const std::uint32_t length = kLengthBase[code] + 2 + ReadExtraBits(kLengthBits[code]);
            CopyMatch(length + OldDistanceBonus(distance), distance);
        } else {
            const std::uint32_t code = symbol - kShortDistance;
            CopyMatch(2, kShortBase[code] + 1 + ReadExtraBits(kShortBits[code]));
        }
    }
    if (!ReadTrailingTables()) return false;
    Flush(out);
    return true;
}
