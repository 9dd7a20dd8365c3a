// Most-significant-bit-first bit output, as the RAR 2.0 decoder reads it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BitWriter {
public:
    // Appends the low count bits of value (count at most 24), highest first.
    void Put(std::uint32_t value, int count) {
        accumulator = accumulator << count | (value & ((1u << count) - 1));
        filled += count;
        while (filled >= 8) {
            filled -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> filled));
        }
    }
    std::size_t BitCount() const { return bytes.size() * 8 + static_cast<std::size_t>(filled); }
    // The bytes, the last one padded with zero bits.
    std::vector<std::uint8_t> Finish() {
        if (filled) Put(0, 8 - filled);
        return std::move(bytes);
    }

private:
    std::vector<std::uint8_t> bytes;
    std::uint64_t accumulator = 0;
    int filled = 0;
};
