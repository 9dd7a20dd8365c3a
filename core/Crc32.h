// The standard CRC-32 (reflected polynomial 0xEDB88320), as zlib and the RAR format
// compute it. UpdateCrc32 does not invert at either end: start from 0xFFFFFFFF and
// complement the result. The table also feeds the archive cipher's key setup.
#pragma once

#include <cstdint>

void BuildCrcTable();
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::uint32_t count);
// The 256 table entries; valid once BuildCrcTable has run.
const std::uint32_t* CrcTable();
