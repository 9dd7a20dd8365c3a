// Length-limited Huffman code lengths from symbol frequencies, and the canonical
// codes the RAR 2.0 decoder assigns to them (shorter codes first, then by symbol).
#pragma once

#include <cstdint>
#include <vector>

// Code lengths of at most maxLength bits; symbols of frequency 0 get length 0, and a
// single used symbol gets length 1.
std::vector<std::uint8_t> BuildCodeLengths(const std::vector<std::uint32_t>& frequencies, int maxLength);

// Canonical code of each symbol, right-aligned in its length.
std::vector<std::uint32_t> CanonicalCodes(const std::uint8_t* lengths, int count);
