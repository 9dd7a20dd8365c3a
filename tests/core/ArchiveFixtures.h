// Test helpers for the archive suites: archives assembled field by field (so that
// any header can be made wrong), hand-written RAR 2.0 bit streams, and extraction
// into a vector.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Crc32.h"
#include "core/MediaArchive.h"
#include "core/RarFormat.h"
#include "tools/mediaarc/BitWriter.h"
#include "tools/mediaarc/HuffmanCode.h"

namespace fixtures {

inline std::uint32_t Crc(const std::vector<std::uint8_t>& bytes) {
    BuildCrcTable();
    return ~UpdateCrc32(0xFFFFFFFFu, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

struct RawEntry {
    std::string name;
    std::vector<std::uint8_t> packed;
    std::uint32_t unpackedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t flags = 0x8000;
    std::uint8_t method = 0x33;
    std::uint8_t version = 20;
    int headerSizeDelta = 0; // added to the true header size
};

inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Marker, a 13-byte main header, the entries; header CRCs are left 0 (never checked).
inline std::vector<std::uint8_t> RawArchive(const std::vector<RawEntry>& entries,
                                            std::uint16_t mainFlags = 0) {
    std::vector<std::uint8_t> out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Put16(out, 0);
    out.push_back(0x73);
    Put16(out, mainFlags);
    Put16(out, 13);
    Put16(out, 0);
    Put32(out, 0);
    for (const RawEntry& e : entries) {
        Put16(out, 0);
        out.push_back(0x74);
        Put16(out, e.flags);
        Put16(out, static_cast<std::uint32_t>(32 + static_cast<int>(e.name.size()) + e.headerSizeDelta));
        Put32(out, static_cast<std::uint32_t>(e.packed.size()));
        Put32(out, e.unpackedSize);
        out.push_back(0);
        Put32(out, e.crc);
        Put32(out, 0);
        out.push_back(e.version);
        out.push_back(e.method);
        Put16(out, static_cast<std::uint32_t>(e.name.size()));
        Put32(out, 0x20);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.packed.begin(), e.packed.end());
    }
    return out;
}

inline RawEntry StoredEntry(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    RawEntry e;
    e.name = name;
    e.packed = bytes;
    e.unpackedSize = static_cast<std::uint32_t>(bytes.size());
    e.crc = Crc(bytes);
    e.method = 0x30;
    return e;
}

// A hand-written packed stream: a table set in which every literal/length symbol
// has 9 bits, every distance 6 and every repeat length 5, then symbols as given.
class StreamWriter {
public:
    StreamWriter() {
        lengths.assign(rar20::kLiteralCodes, 9);
        lengths.resize(rar20::kLiteralCodes + rar20::kDistanceCodes, 6);
        lengths.resize(rar20::kMainTableSize, 5);
        main = CanonicalCodes(lengths.data(), rar20::kLiteralCodes);
        dist = CanonicalCodes(lengths.data() + rar20::kLiteralCodes, rar20::kDistanceCodes);
    }
    // Every length sent as its own 4-bit symbol (bit-length code: 0..15 of 4 bits).
    void TableSet(bool keepPrevious = false) {
        bits.Put(keepPrevious ? 1 : 0, 2);
        for (int i = 0; i < rar20::kBitLengthCodes; ++i)
            bits.Put(i < 16 ? 4 : 0, 4);
        for (std::uint8_t l : lengths)
            bits.Put(keepPrevious ? 0 : l, 4);
    }
    void Symbol(int s) { bits.Put(main[s], 9); }
    void Literal(std::uint8_t b) { Symbol(b); }
    // A long match of length 3 and the distance code of distance.
    void Match3(std::uint32_t distance) { Match(3, distance); }
    // A long match of length (3 to 258, before the decoder's bonus for far distances).
    void Match(std::uint32_t length, std::uint32_t distance) {
        int lc = 27;
        while (rar20::kLengthBase[lc] > length - 3)
            --lc;
        Symbol(rar20::kLongMatch + lc);
        bits.Put(length - 3 - rar20::kLengthBase[lc], rar20::kLengthBits[lc]);
        int dc = 47;
        while (rar20::kDistanceBase[dc] > distance - 1)
            --dc;
        bits.Put(dist[dc], 6);
        bits.Put(distance - 1 - rar20::kDistanceBase[dc], rar20::kDistanceBits[dc]);
    }
    BitWriter bits;

private:
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> main, dist;
};

struct Extracted {
    int result = 0;
    std::vector<std::uint8_t> bytes;
    bool nullWhenFailed = true;
};

inline Extracted Extract(const std::vector<std::uint8_t>& archive, const char* name,
                         const char* password = nullptr) {
    MemoryFile file;
    file.data = archive.data();
    file.size = static_cast<std::uint32_t>(archive.size());
    void* data = reinterpret_cast<void*>(1);
    std::uint32_t size = 12345;
    Extracted e;
    e.result = ExtractFromArchive(&data, &size, name, &file, password);
    if (e.result == 1 && data)
        e.bytes.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    if (e.result == 0) e.nullWhenFailed = data == nullptr && size == 0;
    std::free(e.result == 1 ? data : nullptr);
    return e;
}

} // namespace fixtures
