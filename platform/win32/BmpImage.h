// Decodes a Windows BMP image (with or without its 14-byte file header): 1, 4 and 8
// bits with a palette, 24 and 32 bits, uncompressed, bottom-up or top-down. Every read
// is bounds-checked; a bad or truncated image is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BmpImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0xFFRRGGBB, rows from the top
};

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, BmpImage* out);
