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
constexpr std::uint32_t kLongestMatch = 260;

} // namespace

void RarDecoder::AttachWindow(std::uint8_t* newWindow) {
    window = newWindow;
    wrapped = false;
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

// Bytes past those read are zero, so that reading on past the end of the packed data
// gives the same bits every time.
void RarDecoder::RefillInputBuffer(bool first) {
    if (first) {
        readTop = static_cast<int>(ReadPackedBytes(input, kInputSize));
        std::memset(input + readTop, 0, sizeof input - static_cast<std::size_t>(readTop));
        bitPos = 0;
        return;
    }
    const int tail = kInputSize - kKeepBytes;
    std::memmove(input, input + tail, kKeepBytes);
    bitPos -= tail * 8;
    const int count = static_cast<int>(ReadPackedBytes(input + kKeepBytes, tail));
    std::memset(input + kKeepBytes + count, 0, sizeof input - kKeepBytes - static_cast<std::size_t>(count));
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
    // Codes of up to kQuickBits bits resolve from the top bits alone: the code of each
    // symbol of length i covers the next 2^(kQuickBits - i) prefixes, in symbol order.
    // Prefixes past the last code walk the limits; so do those of an over-full set of
    // lengths, whose codes would not fit (it decodes garbage, but inside the tables).
    std::uint16_t* quick = table.quick;
    std::uint16_t* const end = table.quick + (1u << kQuickBits);
    for (std::uint32_t i = 1; i <= kQuickBits; ++i) {
        const std::uint32_t span = 1u << (kQuickBits - i);
        for (std::uint32_t slot = table.position[i]; slot < table.position[i] + lengthCount[i]; ++slot) {
            if (end - quick < span) break;
            std::fill_n(quick, span, Quick::Entry(i, table.symbols[slot]));
            quick += span;
        }
    }
    std::fill(quick, end, std::uint16_t{0});
}

bool RarDecoder::ReadHuffmanTables() {
    if (InputByte() > kRefillAtTables) RefillInputBuffer(false);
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
        if (InputByte() > kRefillAtLength) RefillInputBuffer(false);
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
    if (readTop < InputByte() + 5) return true;
    if (audioMode) {
        if (DecodeSymbol(audioTables[currentChannel]) == kAudioTableSwitch) return ReadHuffmanTables();
    } else if (DecodeSymbol(literalTable) == kTableSwitch) {
        return ReadHuffmanTables();
    }
    return true;
}

void RarDecoder::ResetUnpackState(bool continuesSolid) {
    bitPos = 0;
    if (continuesSolid) return;
    currentChannel = 0;
    predictor.Reset();
    history = MatchHistory{};
    wrapped = false; // a fresh stream sees zeros before its start
    std::memset(previousLengths, 0, sizeof previousLengths);
    writePos = 0;
    flushedPos = 0;
    audioMode = false;
    channelCount = 1;
    for (DecodeTable* table : {&literalTable, &distanceTable, &repeatTable, &audioTables[0], &audioTables[1],
                               &audioTables[2], &audioTables[3]})
        *table = DecodeTable{};
}

// Copies with the source behind the write position and both inside the window go a word
// at a time where the source lies at least a word back, so each word reads bytes already
// final; the last word may overlap the one before with the same bytes, and nothing past
// the match is written (bytes just ahead may still be read by far matches).
inline std::uint32_t RarDecoder::CopyMatch(std::uint32_t position, std::uint32_t length,
                                           std::uint32_t distance) {
    if (distance - 1 >= position || length > kWindowSize - position) // distance 0 reads the write position
        return CopyMatchAroundTheWindow(position, length, distance);
    std::uint8_t* dst = window + position;
    const std::uint8_t* src = dst - distance;
    if (length <= 8) {
        if (distance >= 4 && length >= 4) {
            std::memcpy(dst, src, 4);
            std::memcpy(dst + length - 4, src + length - 4, 4);
        } else if (distance >= 2 && length - 2 <= 1) {
            std::memcpy(dst, src, 2);
            std::memcpy(dst + length - 2, src + length - 2, 2);
        } else {
            CopyRepeatingPattern(dst, length, distance);
        }
    } else if (distance >= 8) {
        for (std::uint32_t i = 0; i + 8 <= length; i += 8)
            std::memcpy(dst + i, src + i, 8);
        std::memcpy(dst + length - 8, src + length - 8, 8);
    } else {
        CopyRepeatingPattern(dst, length, distance);
    }
    return position + length;
}

// A match closer than a word repeats a pattern of `distance` bytes: once the first
// `step` bytes (the smallest multiple of the distance that is a word or more) are written
// byte by byte, every later byte equals the one `step` back, which words can copy.
void RarDecoder::CopyRepeatingPattern(std::uint8_t* dst, std::uint32_t length, std::uint32_t distance) {
    const std::uint32_t step = (8 + distance - 1) / distance * distance;
    const std::uint32_t head = length < step ? length : step;
    const std::uint8_t* src = dst - distance;
    for (std::uint32_t i = 0; i < head; ++i)
        dst[i] = src[i];
    if (length < step + 8) {
        for (std::uint32_t i = head; i < length; ++i)
            dst[i] = dst[i - step];
        return;
    }
    for (std::uint32_t i = step; i + 8 <= length; i += 8)
        std::memcpy(dst + i, dst + i - step, 8);
    std::memcpy(dst + length - 8, dst + length - 8 - step, 8);
}

// Byte by byte with wrapping positions; before the stream has filled the window once,
// the positions it has not written (from the write position on) read as zero.
std::uint32_t RarDecoder::CopyMatchAroundTheWindow(std::uint32_t position, std::uint32_t length,
                                                   std::uint32_t distance) {
    std::uint32_t src = (position - distance) & kWindowMask;
    for (std::uint32_t i = 0; i < length; ++i) {
        window[position] = !wrapped && src >= position ? 0 : window[src];
        src = (src + 1) & kWindowMask;
        position = (position + 1) & kWindowMask;
        if (position == 0) wrapped = true;
    }
    return position;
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
    flushedPos = end;
}

std::uint32_t RarDecoder::WriteEnd(std::uint32_t longest) const {
    // Flushing is due once fewer than kFlushMargin bytes lie between the write position
    // and the first unflushed byte ahead of it in the ring; the entry ends once bytes due
    // falls below 0, which the run sees as the write position passing writePos + bytesDue.
    const std::uint32_t unflushed = flushedPos > writePos ? flushedPos : flushedPos + kWindowSize;
    const std::uint64_t end =
        std::min<std::uint64_t>(std::min(unflushed - kFlushMargin, kWindowSize - longest) + 1,
                                std::uint64_t(writePos) + static_cast<std::uint32_t>(bytesDue) + 1);
    return writePos < end ? static_cast<std::uint32_t>(end) : 0; // else the first symbol may wrap
}

std::uint32_t RarDecoder::InputLimit() const {
    return std::min<std::uint32_t>((kRefillAtLoop + 1) * 8 - 1, static_cast<std::uint32_t>(readTop) * 8);
}

// A run's bytes: from its write position to the new one, around the window's end when
// the run's one symbol wrapped it (a run is far shorter than the window).
void RarDecoder::Produced(std::uint32_t position, std::uint32_t bits) {
    bytesDue -= static_cast<std::int32_t>((position - writePos) & kWindowMask);
    writePos = position;
    bitPos = bits;
}

bool RarDecoder::DecodeLzRun() {
    std::uint8_t* const out = window;
    const std::uint32_t writeEnd = WriteEnd(kLongestMatch), inputLimit = InputLimit();
    std::uint32_t position = writePos, bits = bitPos;
    MatchHistory h = history;
    BitReader in(input, bits);
    do {
        in.Refill();
        std::uint32_t entry = literalTable.quick[in.Peek16() >> (16 - kQuickBits)];
        if (Quick::Literal(entry)) {
            // Literals whose codes resolve in one probe: up to five come from one refill
            // (5 x 10 bits) when its bits lie inside the input limit and their bytes before
            // writeEnd, else one. Each further one is a test of its own, which a branch
            // predictor learns apart from the others.
            const auto literal = [&] {
                in.Skip(Quick::Length(entry));
                out[position++] = static_cast<std::uint8_t>(Quick::Symbol(entry));
                entry = literalTable.quick[in.Peek16() >> (16 - kQuickBits)];
                return Quick::Literal(entry);
            };
            if (literal() && bits + kRefilledBits <= inputLimit + 1 && position + 4 <= writeEnd)
                literal() && literal() && literal() && literal();
            bits = in.Position();
            continue;
        }
        const std::uint32_t symbol = DecodeSymbol(literalTable, entry, in);
        std::uint32_t length, distance;
        if (symbol < 256) {
            out[position++] = static_cast<std::uint8_t>(symbol);
            bits = in.Position();
            continue;
        }
        if (symbol >= kLongMatch) {
            const std::uint32_t code = symbol - kLongMatch;
            length = kLengthBase[code] + 3 + in.Take(kLengthBits[code]);
            const std::uint32_t distCode = DecodeSymbol(distanceTable, in);
            distance = kDistanceBase[distCode] + 1 + in.Take(kDistanceBits[distCode]);
            length += LongMatchBonus(distance);
        } else if (symbol == kTableSwitch) {
            Produced(position, in.Position());
            history = h;
            return ReadHuffmanTables();
        } else if (symbol == kRepeatLast) {
            length = h.lastLength;
            distance = h.lastDist;
        } else if (symbol < kShortDistance) {
            distance = h.oldDist[(h.oldDistPtr - (symbol - kRepeatLast)) & 3];
            const std::uint32_t code = DecodeSymbol(repeatTable, in);
            length = kLengthBase[code] + 2 + in.Take(kLengthBits[code]) + OldDistanceBonus(distance);
        } else {
            const std::uint32_t code = symbol - kShortDistance;
            length = 2;
            distance = kShortBase[code] + 1 + in.Take(kShortBits[code]);
        }
        bits = in.Position();
        h.oldDist[h.oldDistPtr++ & 3] = distance;
        h.lastDist = distance;
        h.lastLength = length;
        position = CopyMatch(position, length, distance);
    } while (position < writeEnd && bits <= inputLimit);
    Produced(position, bits);
    history = h;
    return true;
}

bool RarDecoder::DecodeAudioRun() {
    // Each delta's code is read as the predictor asks for it, so that the bit input and the
    // prediction's chain of bytes overlap. A run stops before the write end and before a
    // code could start past the input limit (a code takes 15 bits at most); the input is
    // refilled whenever fewer bits than a code are left.
    const std::uint32_t writeEnd = WriteEnd(1), inputLimit = InputLimit();
    const std::uint32_t room =
        writeEnd > writePos ? std::min((inputLimit - bitPos) / 15 + 1, writeEnd - writePos) : 1;
    bool tableSwitch = false;
    BitReader in(input, bitPos);
    const auto next = [&](auto channel) {
        const DecodeTable& table = audioTables[channel];
        if (in.Available() < 15) in.Refill();
        const std::uint32_t entry = table.quick[in.Peek16() >> (16 - kQuickBits)];
        if (Quick::Literal(entry)) {
            in.Skip(Quick::Length(entry));
            return static_cast<int>(Quick::Symbol(entry));
        }
        const std::uint32_t symbol = DecodeSymbol(table, entry, in);
        tableSwitch = symbol == kAudioTableSwitch;
        return tableSwitch ? -1 : static_cast<int>(symbol);
    };
    const int count = predictor.DecodeRun(currentChannel, channelCount, static_cast<int>(room), window + writePos, next);
    Produced(writePos + static_cast<std::uint32_t>(count), in.Position());
    return !tableSwitch || ReadHuffmanTables();
}

bool RarDecoder::UnpackEntry(const UnpackOutput& out, bool continuesSolid) {
    ResetUnpackState(continuesSolid);
    RefillInputBuffer(true);
    if (!continuesSolid && !ReadHuffmanTables()) return false;
    bytesDue = static_cast<std::int32_t>(out.unpackedSize) - 1;
    while (bytesDue >= 0) {
        if (writePos == kWindowSize) {
            writePos = 0;
            wrapped = true;
        }
        if (InputByte() > kRefillAtLoop) RefillInputBuffer(false);
        if (InputExhausted()) return false;
        if (((flushedPos - writePos) & kWindowMask) < kFlushMargin && flushedPos != writePos) {
            Flush(out);
            if (bytesDue < 0) break;
        }
        if (!(audioMode ? DecodeAudioRun() : DecodeLzRun())) return false;
    }
    if (!ReadTrailingTables()) return false;
    Flush(out);
    return true;
}
