// CRC-32 table and byte-wise update.
#include "core/Crc32.h"

namespace {

std::uint32_t table[256];

} // namespace

void BuildCrcTable() {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
}

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::uint32_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < count; ++i)
        crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

const std::uint32_t* CrcTable() {
    return table;
}
