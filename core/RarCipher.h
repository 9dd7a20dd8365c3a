// The RAR 2.0 archive cipher: 16-byte blocks as four little-endian words, 32 rounds
// with a password-stirred substitution table, keys updated after every block.
// BuildCrcTable must have run before SetCipherKey.
#pragma once

#include <cstdint>

class RarCipher {
public:
    // Key words and substitution table from the password text (zero-terminated).
    void SetCipherKey(const char* password);
    void EncryptCipherBlock(std::uint8_t block[16]);
    void DecryptCipherBlock(std::uint8_t block[16]);
    // Wipes the key material.
    void Clear();

private:
    void UpdateCipherKeys(const std::uint8_t block[16]);
    std::uint32_t Substitute(std::uint32_t word) const;
    void Rounds(std::uint32_t x[4], bool forward) const;

    std::uint32_t key[4] = {};
    std::uint8_t table[256] = {};
};
