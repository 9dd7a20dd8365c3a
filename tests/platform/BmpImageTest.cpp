/*
 * Checks DecodeBmp on a stored bottom-up true-colour file and on a top-down palette image built in
 * memory, then damages copies of them one field at a time and expects a refusal. Pixels come out
 * as 0xAARRGGBB with the top row first, whichever row order the image is stored in.
 */
#include "platform/win32/BmpImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadFixture() {
    std::ifstream file(FM_SOURCE_DIR "/tests/shell/fixtures/preview.bmp", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes little-endian, as BMP headers store their numbers; the four bytes must already exist.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 4 x 2 image of 4 bits with a two-colour palette, top-down, without a file header.
std::vector<std::uint8_t> PaletteDib() {
    // Header, two palette entries and two rows. Four pixels of 4 bits take 2 bytes, padded to 4.
    std::vector<std::uint8_t> dib(40 + 8 + 8, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, 4);
    // A negative height marks rows stored from the top down.
    Put32(dib, 8, static_cast<std::uint32_t>(-2));
    dib[12] = 1;
    dib[14] = 4;
    Put32(dib, 32, 2);
    const std::uint8_t palette[8] = {0, 0, 255, 0, 255, 0, 0, 0}; // red, blue
    std::memcpy(dib.data() + 40, palette, 8);
    dib[48] = 0x01; // pixels 0, 1
    dib[49] = 0x10; // pixels 1, 0
    dib[52] = 0x11;
    dib[53] = 0x11;
    return dib;
}

TEST(BmpImage, DecodesBottomUpTrueColourWithFileHeader) {
    const std::vector<std::uint8_t> bytes = ReadFixture();
    ASSERT_FALSE(bytes.empty());
    BmpImage image;
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), &image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                                        0xFF000000, 0xFF808080}));
}

TEST(BmpImage, DecodesTopDownPaletteImageWithoutFileHeader) {
    const std::vector<std::uint8_t> dib = PaletteDib();
    BmpImage image;
    ASSERT_TRUE(DecodeBmp(dib.data(), dib.size(), &image));
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000,
                                                        0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
}

TEST(BmpImage, RefusesDamagedImages) {
    const std::vector<std::uint8_t> good = ReadFixture();
    BmpImage image;
    // Each shorter prefix, the empty one included, must be refused.
    for (std::size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(DecodeBmp(good.data(), size, &image)) << "truncated to " << size;
    }
    struct Damage {
        std::size_t at;
        std::uint32_t value;
    };
    // Behind the 14-byte file header, offsets 0, 4, 8 and 16 hold header size, width, height and
    // compression; offset 10 of the file holds the start of the pixels. Height 0x80000000 is the
    // negative value whose negation does not fit in 32 bits.
    for (const Damage& d : {Damage{14 + 4, 0}, Damage{14 + 4, 0x7FFFFFFF}, Damage{14 + 8, 0x80000000u},
                            Damage{14 + 16, 1}, Damage{14, 1000}, Damage{10, 0xFFFFFFF0u}}) {
        std::vector<std::uint8_t> bad = good;
        Put32(bad, d.at, d.value);
        EXPECT_FALSE(DecodeBmp(bad.data(), bad.size(), &image)) << "field at " << d.at;
    }
    std::vector<std::uint8_t> bits = good;
    bits[14 + 14] = 16;
    EXPECT_FALSE(DecodeBmp(bits.data(), bits.size(), &image));
    std::vector<std::uint8_t> palette = PaletteDib();
    // 200 palette entries of 4 bytes would need 800 bytes, and the whole image has 56.
    Put32(palette, 32, 200);
    EXPECT_FALSE(DecodeBmp(palette.data(), palette.size(), &image));
}

} // namespace
