// RAR 2.0 cipher: key setup from the password, block encryption and decryption.
#include "core/RarCipher.h"

#include <cstring>
#include <string.h>
#include <utility>

#include "core/Crc32.h"

namespace {

// The format's published initial key words and substitution table.
constexpr std::uint32_t kInitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

// SetCipherKey copies this table and then only swaps entries, so the key setup reorders its values
// without adding or losing one.
constexpr std::uint8_t kInitialTable[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233,
    14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,
    216, 40,  62,  29,  217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178,
    202, 67,  44,  235, 107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,
    158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229,
    115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,  164, 200, 31,  156, 81,  176, 227, 21,
    76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210, 8,   226, 41,  72,  183, 203, 135, 165,
    166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134, 59,  128, 236, 27,  240, 80,
    131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129, 224, 185, 138, 103,
    173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132, 22,  191,
    136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,
    116, 184, 160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

constexpr int kRounds = 32;

// n must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t RotateLeft(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// Each byte is widened before its shift, since a plain int could overflow at the shift by 24.
// Going byte by byte also works for an unaligned p and on a host of either byte order.
std::uint32_t LoadWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void StoreWord(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

void RarCipher::SetCipherKey(const char* password) {
    std::memcpy(key, kInitialKey, sizeof key);
    std::memcpy(table, kInitialTable, sizeof table);
    // The zero fill matters: an odd length pairs its last character with a zero, and the last
    // 16-byte block is padded with zeros.
    std::uint8_t text[256] = {};
    const std::size_t n = strnlen(password, 255);
    std::memcpy(text, password, n);
    const std::uint32_t* crc = CrcTable();
    for (unsigned j = 0; j < 256; ++j) {
        for (std::size_t i = 0; i < n; i += 2) {
            unsigned n1 = crc[(text[i] - j) & 255] & 255;
            const unsigned n2 = crc[(text[i + 1] + j) & 255] & 255;
            // Walks n1 upward modulo 256 until it meets n2, so at most 255 swaps. With i = 0, n1 =
            // 254 and n2 = 1 the swaps are 254 with 255, 255 with 1 and 0 with 3.
            for (unsigned k = 1; n1 != n2; ++k) {
                std::swap(table[n1], table[(n1 + i + k) & 255]);
                n1 = (n1 + 1) & 255;
            }
        }
    }
    // The encrypted text is thrown away; what counts is that each call changes the key words. This
    // has to follow the table swaps, as the rounds read the table. A password of 20 characters
    // takes two blocks.
    for (std::size_t i = 0; i < n; i += 16)
        EncryptCipherBlock(text + i);
    explicit_bzero(text, sizeof text);
}

std::uint32_t RarCipher::Substitute(std::uint32_t word) const {
    return std::uint32_t(table[word & 255]) | std::uint32_t(table[(word >> 8) & 255]) << 8 |
           std::uint32_t(table[(word >> 16) & 255]) << 16 | std::uint32_t(table[word >> 24]) << 24;
}

// Each round carries x[2] and x[3] over unchanged as the new x[0] and x[1], so the same steps with
// the key words in reverse order undo it.
void RarCipher::Rounds(std::uint32_t x[4], bool forward) const {
    for (int step = 0; step < kRounds; ++step) {
        const std::uint32_t k = key[(forward ? step : kRounds - 1 - step) & 3];
        const std::uint32_t u = x[0] ^ Substitute((x[2] + RotateLeft(x[3], 11)) ^ k);
        const std::uint32_t v = x[1] ^ Substitute((x[3] ^ RotateLeft(x[2], 17)) + k);
        x[0] = x[2];
        x[1] = x[3];
        x[2] = u;
        x[3] = v;
    }
}

void RarCipher::EncryptCipherBlock(std::uint8_t block[16]) {
    std::uint32_t x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = LoadWord(block + 4 * i) ^ key[i];
    Rounds(x, true);
    // The halves are stored crosswise, which cancels the last round's exchange and lets decryption
    // use the same layout.
    StoreWord(block, x[2] ^ key[0]);
    StoreWord(block + 4, x[3] ^ key[1]);
    StoreWord(block + 8, x[0] ^ key[2]);
    StoreWord(block + 12, x[1] ^ key[3]);
    UpdateCipherKeys(block);
}

void RarCipher::DecryptCipherBlock(std::uint8_t block[16]) {
    // The key update needs the encrypted bytes, which the in-place decryption overwrites.
    std::uint8_t before[16];
    std::memcpy(before, block, 16);
    std::uint32_t x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = LoadWord(block + 4 * i) ^ key[i];
    Rounds(x, false);
    StoreWord(block, x[2] ^ key[0]);
    StoreWord(block + 4, x[3] ^ key[1]);
    StoreWord(block + 8, x[0] ^ key[2]);
    StoreWord(block + 12, x[1] ^ key[3]);
    UpdateCipherKeys(before);
}

// Key word j takes in bytes j, j + 4, j + 8 and j + 12. Both directions pass the encrypted block,
// so their keys stay in step only if blocks are handled in order with none skipped.
void RarCipher::UpdateCipherKeys(const std::uint8_t block[16]) {
    const std::uint32_t* crc = CrcTable();
    for (int group = 0; group < 16; group += 4)
        for (int j = 0; j < 4; ++j)
            key[j] ^= crc[block[group + j]];
}

// SetCipherKey must run again before the next block.
void RarCipher::Clear() {
    explicit_bzero(key, sizeof key);
    explicit_bzero(table, sizeof table);
}
