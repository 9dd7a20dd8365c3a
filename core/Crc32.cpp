// CRC-32 table and byte-wise update.
#include "core/Crc32.h"

namespace {

// table[0] is the classic byte table; tables 1 to 3 advance it by further zero bytes,
// so that four bytes take four lookups and one step (the same result as byte by byte).
std::uint32_t table[4][256];

} // namespace

void BuildCrcTable() {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 4; ++k)
            table[k][n] = table[0][table[k - 1][n] & 0xFF] ^ (table[k - 1][n] >> 8);
}

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::uint32_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        crc ^= std::uint32_t(p[i]) | std::uint32_t(p[i + 1]) << 8 | std::uint32_t(p[i + 2]) << 16 |
               std::uint32_t(p[i + 3]) << 24;
        crc = table[3][crc & 0xFF] ^ table[2][(crc >> 8) & 0xFF] ^ table[1][(crc >> 16) & 0xFF] ^
              table[0][crc >> 24];
    }
    for (; i < count; ++i)
        crc = table[0][(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

const std::uint32_t* CrcTable() {
    return table[0];
}
