/*
 * Decodes small picture files in several formats and checks the pixels, the alpha flag and the
 * failure behaviour of DecodeImage. The parameterised tests take a fixture's bytes from
 * ReadFixture, decode them and compare the result with PatternPixel, which gives the expected
 * colour at each position of a 3 x 2 pattern. A second group feeds shortened and overwritten
 * copies of the files to the same decoder. The last test covers input that must be refused,
 * including headers that claim huge sizes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <zlib.h>

#include "platform/d3dx8/ImageDecoder.h"
#include "tests/platform/d3dx8/TestImages.h"

namespace {

struct DecoderCase {
    const char* file;
    bool hasAlpha;
    int tolerance; // per channel: 0 for the lossless formats
    // When set, the colours are not compared with the pattern and tolerance is unused; the test
    // checks for equal channels and the order of brightness instead.
    bool grey;
};

class DecodeFixture : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecodeFixture, GivesThePatternTopRowFirst) {
    const DecoderCase& c = GetParam();
    const auto bytes = ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty());
    Image image;
    std::string error;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image, &error)) << error;
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    // Four bytes per pixel whether or not the file has alpha, with no padding between rows: 3 x 2
    // x 4 = 24.
    ASSERT_EQ(image.pixels.size(), 3u * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const Rgba want = PatternPixel(x, y, c.hasAlpha);
            const std::uint8_t* got = image.Pixel(x, y);
            if (c.grey) {
                EXPECT_EQ(got[0], got[1]);
                EXPECT_EQ(got[1], got[2]);
            } else {
                EXPECT_NEAR(got[0], want.r, c.tolerance) << x << "," << y;
                EXPECT_NEAR(got[1], want.g, c.tolerance) << x << "," << y;
                EXPECT_NEAR(got[2], want.b, c.tolerance) << x << "," << y;
            }
            // Alpha must match exactly even for the JPEG files, as the tolerance covers colour
            // only.
            EXPECT_EQ(got[3], want.a) << x << "," << y;
        }
    if (c.grey) {
        // Green is brighter than red, red than blue, and white the brightest.
        EXPECT_GT(image.Pixel(1, 0)[0], image.Pixel(0, 0)[0]);
        EXPECT_GT(image.Pixel(0, 0)[0], image.Pixel(2, 0)[0]);
        // White sits at the start of the second row; the bound of 250 leaves room for JPEG loss.
        EXPECT_GT(image.Pixel(0, 1)[0], 250);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeFixture,
                         testing::Values(DecoderCase{"pattern.jpg", false, 12, false},
                                         DecoderCase{"pattern-progressive.jpg", false, 12, false},
                                         DecoderCase{"pattern-grey.jpg", false, 0, true},
                                         DecoderCase{"pattern-rgb.png", false, 0, false},
                                         DecoderCase{"pattern-rgba.png", true, 0, false},
                                         DecoderCase{"pattern-palette.png", true, 0, false},
                                         DecoderCase{"pattern24.tga", false, 0, false},
                                         DecoderCase{"pattern32.tga", true, 0, false},
                                         DecoderCase{"pattern32rle.tga", true, 0, false},
                                         DecoderCase{"pattern24.bmp", false, 0, false}),
                         [](const testing::TestParamInfo<DecoderCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "pattern-rgb.png" becomes "pattern_rgb_png". Two files whose names
                             // differ only in punctuation would collide.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

class DecodeDamaged : public testing::TestWithParam<const char*> {};

// Every prefix of a file, and the file with bytes overwritten, fails or decodes;
// none crashes or reads past the end (the sanitizer build checks that), and a failure
// leaves the output untouched.
TEST_P(DecodeDamaged, FailsCleanly) {
    const auto bytes = ReadFixture(GetParam());
    ASSERT_FALSE(bytes.empty());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // The prefix gets a buffer of its own length, so that a read past its end leaves the
        // allocation and the sanitizer sees it. A shorter length passed with the full buffer would
        // hide such a read.
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
        // A width of 1 differs from the pattern's 3, so it shows whether a failed decode wrote to
        // the image.
        Image image = MakeImage(1, 1, false);
        std::string error;
        if (!DecodeImage(prefix.data(), prefix.size(), &image, &error)) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(image.width, 1);
        }
    }
    auto garbled = bytes;
    // The first 8 bytes stay as they are, which keeps the whole PNG signature, so the damage
    // reaches the code behind the format check.
    for (std::size_t i = 8; i < garbled.size(); ++i)
        garbled[i] = static_cast<std::uint8_t>(i * 37);
    Image image;
    // Either result is acceptable here, so it is not checked; the call only has to return.
    DecodeImage(garbled.data(), garbled.size(), &image);
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeDamaged,
                         testing::Values("pattern.jpg", "pattern-progressive.jpg", "pattern-rgba.png",
                                         "pattern-palette.png", "pattern32.tga", "pattern32rle.tga",
                                         "pattern24.bmp"));

TEST(DecodeImage, RefusesEmptyUnknownAndOversizedFiles) {
    Image image;
    std::string error;
    EXPECT_FALSE(DecodeImage(nullptr, 0, &image, &error));
    const char text[] = "this is not a picture at all";
    EXPECT_FALSE(DecodeImage(text, sizeof text, &image, &error));
    EXPECT_FALSE(error.empty());

    // A BMP header that claims 100000 x 100000 pixels is refused before anything is allocated.
    auto bmp = ReadFixture("pattern24.bmp");
    const std::int32_t huge = 100000;
    // A BMP header holds its width at byte 18 and its height at byte 22, both little-endian, so
    // the plain copy relies on a little-endian host.
    std::memcpy(&bmp[18], &huge, 4);
    std::memcpy(&bmp[22], &huge, 4);
    EXPECT_FALSE(DecodeImage(bmp.data(), bmp.size(), &image, &error));

    // The same for a PNG; its header is big-endian and guarded by a CRC, which is made anew.
    auto png = ReadFixture("pattern-rgb.png");
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type; 100000
    // is 0x000186A0.
    png[16] = 0x00, png[17] = 0x01, png[18] = 0x86, png[19] = 0xA0; // width 100000
    // The CRC covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is stored
    // right behind them at byte 29. With the old CRC the file could be refused as corrupt before
    // its size is looked at, and the message check below would fail.
    const uLong crc = crc32(0, &png[12], 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    EXPECT_FALSE(DecodeImage(png.data(), png.size(), &image, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;

    EXPECT_TRUE(ImageSizeAcceptable(kMaxImageSide, 16));
    EXPECT_FALSE(ImageSizeAcceptable(kMaxImageSide + 1, 16));
    // Each side is within its own limit here, so this refusal must come from the two sides taken
    // together.
    EXPECT_FALSE(ImageSizeAcceptable(kMaxImageSide, kMaxImageSide));
    EXPECT_FALSE(ImageSizeAcceptable(0, 16));
}

} // namespace
