// The RAR 2.0 decoder (unpack version 20): Huffman-coded literals and matches over a
// 1 MiB window with four remembered distances, the multimedia (audio) mode, table
// switches inside an entry, solid continuation, and the cipher for encrypted entries.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

    // The window of the next stream (the walk allocates it per extraction). Its contents
    // need not be cleared: a fresh stream reads the bytes it has not written as zeros.
    void AttachWindow(std::uint8_t* window);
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
    static constexpr std::uint32_t kQuickBits = 10;
    static constexpr std::uint32_t kRefilledBits = 56; // bits a BitReader holds after Refill

    struct DecodeTable {
        std::uint32_t count = 0;
        std::uint32_t limit[16] = {};
        std::uint32_t position[16] = {};
        std::uint16_t symbols[298] = {};
        // Entries for the codes of up to kQuickBits bits by their top bits (see Quick); 0 = walk
        // the limits.
        std::uint16_t quick[1 << kQuickBits] = {};
    };

    // A quick entry: the code length in bits 0-5, which a 64-bit shift takes as its count
    // unmasked, and the symbol exclusive-or 256 above it, so that bit 14 marks a literal.
    struct Quick {
        static constexpr std::uint16_t Entry(std::uint32_t length, std::uint32_t symbol) {
            return static_cast<std::uint16_t>(length | (symbol ^ 256) << 6);
        }
        static constexpr std::uint32_t Length(std::uint32_t entry) { return entry & 63; }
        static constexpr std::uint32_t Symbol(std::uint32_t entry) { return (entry >> 6) ^ 256; }
        static constexpr bool Literal(std::uint32_t entry) { return (entry & 0x4000) != 0; }
    };

    // The input from a bit position, most significant bit first, 56 bits or more after each
    // Refill: every symbol of the literal/length table with its extra bits, distance code
    // and distance bits. Refill loads eight bytes and keeps the whole ones; the bits of a
    // byte it keeps in part it loads again, so it needs no branch.
    class BitReader {
    public:
        BitReader(const std::uint8_t* input, std::uint32_t bitPosition)
            : start_(input), next_(input + (bitPosition >> 3)) {
            Refill();
            Skip(bitPosition & 7);
        }
        void Refill() {
            std::uint64_t v;
            std::memcpy(&v, next_, sizeof v);
            if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
            bits_ |= v >> count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
        }
        std::uint32_t Peek16() const { return static_cast<std::uint32_t>(bits_ >> 48); }
        std::uint32_t Available() const { return count_; }
        void Skip(std::uint32_t n) {
            bits_ <<= n & 63;
            count_ -= n;
        }
        std::uint32_t Take(std::uint32_t n) {
            const auto v = static_cast<std::uint32_t>(bits_ >> (63 - n) >> 1);
            Skip(n);
            return v;
        }
        std::uint32_t Position() const { return static_cast<std::uint32_t>(next_ - start_) * 8 - count_; }

    private:
        const std::uint8_t* start_;
        const std::uint8_t* next_;
        std::uint64_t bits_ = 0;
        std::uint32_t count_ = 0; // bits of bits_ that are input not yet taken
    };

    void RefillInputBuffer(bool first);
    bool ReadHuffmanTables();
    bool ReadTrailingTables();
    static void BuildDecodeTable(const std::uint8_t* lengths, DecodeTable& table, int count);
    void ResetUnpackState(bool continuesSolid);

    // 16 bits from the input position, most significant first.
    std::uint32_t PeekBits() const { return BitReader(input, bitPos).Peek16(); }
    void SkipBits(int n) { bitPos += static_cast<std::uint32_t>(n); }
    std::uint32_t ReadExtraBits(int n) {
        const std::uint32_t v = PeekBits() >> (16 - n);
        SkipBits(n);
        return v;
    }
    int InputByte() const { return static_cast<int>(bitPos >> 3); }
    static std::uint32_t DecodeSymbol(const DecodeTable& table, BitReader& in);
    // The same with the quick entry of the input's top bits already looked up.
    static std::uint32_t DecodeSymbol(const DecodeTable& table, std::uint32_t quick, BitReader& in);
    std::uint32_t DecodeSymbol(const DecodeTable& table) {
        BitReader in(input, bitPos);
        const std::uint32_t symbol = DecodeSymbol(table, in);
        bitPos = in.Position();
        return symbol;
    }
    // The bits read have passed the end of the packed data.
    bool InputExhausted() const { return bitPos > static_cast<std::uint32_t>(readTop) * 8; }
    // Runs of symbols of either mode, decoded while no refill, flush, window wrap or end
    // of entry is due; each run decodes at least one symbol.
    bool DecodeLzRun();
    bool DecodeAudioRun();
    // The window position from which a run starts no more symbols that write up to
    // `longest` bytes (past it they could wrap or reach unflushed bytes); the last input
    // bit position a run starts a symbol at.
    std::uint32_t WriteEnd(std::uint32_t longest) const;
    std::uint32_t InputLimit() const;
    // Ends a run at a write position and input bit position.
    void Produced(std::uint32_t position, std::uint32_t bits);
    // Copies a match of `length` bytes from `distance` back to `position`; returns the
    // position after it.
    std::uint32_t CopyMatch(std::uint32_t position, std::uint32_t length, std::uint32_t distance);
    static void CopyRepeatingPattern(std::uint8_t* dst, std::uint32_t length, std::uint32_t distance);
    std::uint32_t CopyMatchAroundTheWindow(std::uint32_t position, std::uint32_t length,
                                           std::uint32_t distance);
    void Flush(const UnpackOutput& out);

    std::uint8_t* window = nullptr;
    std::uint32_t writePos = 0;
    std::uint32_t flushedPos = 0;
    bool wrapped = false; // the stream has filled the window once; before, unwritten bytes read 0
    std::uint8_t input[kInputSize + 64] = {};
    std::uint32_t bitPos = 0; // next bit of the input buffer
    int readTop = 0;
    std::int32_t bytesDue = 0;

    MemoryFile* archive = nullptr;
    std::uint32_t packedLeft = 0;
    int encryption = 0;

    // The last four distances as a ring (counter modulo 4) and the previous match; a run
    // works on a copy, which the window's byte stores cannot alias.
    struct MatchHistory {
        std::uint32_t oldDist[4] = {};
        std::uint32_t oldDistPtr = 0;
        std::uint32_t lastDist = 0;
        std::uint32_t lastLength = 0;
    } history;

    DecodeTable bitLengthTable, literalTable, distanceTable, repeatTable;
    DecodeTable audioTables[4];
    std::uint8_t previousLengths[257 * 4] = {};
    bool audioMode = false;
    int channelCount = 1;
    int currentChannel = 0;
    RarAudioPredictor predictor;
};

inline std::uint32_t RarDecoder::DecodeSymbol(const DecodeTable& table, BitReader& in) {
    return DecodeSymbol(table, table.quick[in.Peek16() >> (16 - kQuickBits)], in);
}

inline std::uint32_t RarDecoder::DecodeSymbol(const DecodeTable& table, std::uint32_t quick, BitReader& in) {
    if (quick != 0) {
        in.Skip(Quick::Length(quick));
        return Quick::Symbol(quick);
    }
    const std::uint32_t value = in.Peek16() & 0xFFFE;
    std::uint32_t i = 1;
    while (i < 15 && table.limit[i] <= value)
        ++i;
    in.Skip(i);
    std::uint32_t slot = table.position[i] + ((value - table.limit[i - 1]) >> (16 - i));
    if (slot >= table.count) slot = 0;
    return table.symbols[slot];
}
