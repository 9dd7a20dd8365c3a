// CRC-32 table and update: eight bytes a table step, or, where the processor multiplies
// without carries, sixteen bytes a fold.
#include "core/Crc32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// table[0] is the classic byte table; table k advances an entry of table k - 1 by one
// more zero byte, so that eight bytes take eight lookups and one step (the same result
// as byte by byte).
std::uint32_t table[8][256];
bool built = false;

std::uint32_t Little32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint32_t UpdateByTable(std::uint32_t crc, const std::uint8_t* p, std::uint32_t count) {
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint32_t low = crc ^ Little32(p + i), high = Little32(p + i + 4);
        crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
              table[4][low >> 24] ^ table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^
              table[1][(high >> 16) & 0xFF] ^ table[0][high >> 24];
    }
    for (; i < count; ++i)
        crc = table[0][(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)

// Folding. The bytes are the coefficients of a polynomial, the first byte's lowest bit
// the highest power, and the CRC of a message is its polynomial times x^32 modulo the
// generator; any 16 bytes congruent to a prefix modulo the generator therefore have the
// prefix's CRC. A 16-byte accumulator, its first 8 bytes L and last 8 bytes H, moves
// 16 bytes on as L x^192 + H x^128, congruent to L (x^191 mod G) x + H (x^127 mod G) x;
// a carry-less product of the bit-reversed operands comes out reversed and one bit short,
// which the factor x makes up. The register's starting value enters as an exclusive-or
// of the first four bytes.
std::uint64_t FoldConstant(int power) {
    std::uint64_t r = 1; // x^power mod G, lowest bit = x^0
    for (int i = 0; i < power; ++i) {
        r <<= 1;
        if (r & 0x100000000u) r ^= 0x104C11DB7u;
    }
    std::uint64_t reversed = 0; // x^k at bit 63 - k
    for (int k = 0; k < 32; ++k)
        if (r >> k & 1) reversed |= std::uint64_t(1) << (63 - k);
    return reversed;
}

std::uint64_t foldHigh, foldLow;
bool canFold = false;

__attribute__((target("pclmul,sse2"))) std::uint32_t UpdateByFolding(std::uint32_t crc, const std::uint8_t* p,
                                                                     std::uint32_t count) {
    const __m128i constants =
        _mm_set_epi64x(static_cast<long long>(foldLow), static_cast<long long>(foldHigh));
    __m128i accumulator = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                        _mm_cvtsi32_si128(static_cast<int>(crc)));
    std::uint32_t i = 16;
    for (; i + 16 <= count; i += 16) {
        const __m128i first = _mm_clmulepi64_si128(accumulator, constants, 0x00);  // L times x^191 mod G
        const __m128i second = _mm_clmulepi64_si128(accumulator, constants, 0x11); // H times x^127 mod G
        accumulator = _mm_xor_si128(_mm_xor_si128(first, second),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    }
    std::uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), accumulator);
    return UpdateByTable(UpdateByTable(0, folded, 16), p + i, count - i);
}

#endif

} // namespace

void BuildCrcTable() {
    if (built) return;
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k)
            table[k][n] = table[0][table[k - 1][n] & 0xFF] ^ (table[k - 1][n] >> 8);
#if defined(__x86_64__)
    foldHigh = FoldConstant(191);
    foldLow = FoldConstant(127);
    canFold = __builtin_cpu_supports("pclmul");
#endif
    built = true;
}

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* bytes, std::uint32_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
#if defined(__x86_64__)
    if (canFold && count >= 64) return UpdateByFolding(crc, p, count);
#endif
    return UpdateByTable(crc, p, count);
}

const std::uint32_t* CrcTable() {
    return table[0];
}
