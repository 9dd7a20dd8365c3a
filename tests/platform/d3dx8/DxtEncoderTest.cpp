#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/d3dx8/DxtEncoder.h"
#include "tests/platform/d3dx8/TestImages.h"

namespace {

// A 16 x 16 picture whose colours run along one line in colour space, from (240, 20, 60)
// to (30, 200, 250), with an alpha ramp across it.
Image Ramp(bool withAlpha) {
    Image image = MakeImage(16, 16, withAlpha);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float t = (x + y) / 30.0f;
            std::uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(240 + (30 - 240) * t));
            p[1] = static_cast<std::uint8_t>(std::lround(20 + (200 - 20) * t));
            p[2] = static_cast<std::uint8_t>(std::lround(60 + (250 - 60) * t));
            p[3] = withAlpha ? static_cast<std::uint8_t>(x * 17) : 255;
        }
    return image;
}

// A picture whose colours vary in two directions within every block, which four colours
// on one line cannot follow exactly.
Image Plane() {
    Image image = MakeImage(16, 16, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 16);
            p[1] = static_cast<std::uint8_t>(y * 16);
            p[2] = 128;
            p[3] = 255;
        }
    return image;
}

struct Error {
    double meanColour = 0;
    int maxColour = 0, maxAlpha = 0;
};

Error Compare(const Image& a, const Image& b) {
    Error e;
    long sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]);
                sum += d;
                e.maxColour = std::max(e.maxColour, d);
            }
            e.maxAlpha = std::max(e.maxAlpha, std::abs(a.Pixel(x, y)[3] - b.Pixel(x, y)[3]));
        }
    e.meanColour = static_cast<double>(sum) / (a.width * a.height * 3);
    return e;
}

std::vector<std::uint8_t> Encode(const Image& image, DxtKind kind, bool premultiply, int* pitch) {
    *pitch = (image.width + 3) / 4 * DxtBlockBytes(kind);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(*pitch) * ((image.height + 3) / 4), 0xCD);
    EncodeDxt(image, kind, premultiply, bits.data(), *pitch);
    return bits;
}

struct RoundTrip {
    DxtKind kind;
    int decodeKind;
    int maxAlphaError;
};

class DxtRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Colours on a line: each block holds seven steps of about 7 levels that fall on four
// palette entries, so about half the pixels lie a step off an entry (a mean near 3.5 when
// the entries sit on the extremes; a least-squares fit does a little better).
TEST_P(DxtRoundTrip, ReproducesColoursAlongALine) {
    const Image image = Ramp(GetParam().kind != DxtKind::kDxt1);
    int pitch = 0;
    const auto bits = Encode(image, GetParam().kind, false, &pitch);
    const Image decoded = DecodeDxt(bits.data(), pitch, GetParam().decodeKind, 16, 16);
    const Error e = Compare(image, decoded);
    EXPECT_LT(e.meanColour, 3.5);
    EXPECT_LE(e.maxColour, 10);
    EXPECT_LE(e.maxAlpha, GetParam().maxAlphaError);
}

// Two independent gradients of 48 levels per block: the best line through a 4 x 4 grid of
// colours leaves about 8 levels of mean error; a poor fit (the box diagonal, or a wrong
// axis) leaves much more.
TEST_P(DxtRoundTrip, FitsAPlaneOfColoursAlongItsBestLine) {
    const Image image = Plane();
    int pitch = 0;
    const auto bits = Encode(image, GetParam().kind, false, &pitch);
    const Error e = Compare(image, DecodeDxt(bits.data(), pitch, GetParam().decodeKind, 16, 16));
    EXPECT_LT(e.meanColour, 9.0);
    EXPECT_LE(e.maxColour, 32);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DxtRoundTrip,
                         testing::Values(RoundTrip{DxtKind::kDxt1, 1, 0}, RoundTrip{DxtKind::kDxt3, 3, 8},
                                         RoundTrip{DxtKind::kDxt5, 5, 4}));

struct TwoColours {
    Rgba first, second;
};

class DxtTwoColours : public testing::TestWithParam<TwoColours> {};

// Two 565-exact colours (every channel a widened 5- or 6-bit value) in any arrangement come
// back exactly, whatever direction they differ in: grey-ward, or at right angles to grey.
TEST_P(DxtTwoColours, ComeBackExactly) {
    Image image = MakeImage(4, 4, false);
    for (int i = 0; i < 16; ++i) {
        const Rgba& c = (i % 4 + 2 * (i / 4)) % 3 == 0 ? GetParam().first : GetParam().second;
        std::uint8_t* p = image.Pixel(i % 4, i / 4);
        p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g);
        p[2] = static_cast<std::uint8_t>(c.b), p[3] = 255;
    }
    for (const DxtKind kind : {DxtKind::kDxt1, DxtKind::kDxt3, DxtKind::kDxt5}) {
        int pitch = 0;
        const auto bits = Encode(image, kind, false, &pitch);
        const int decodeKind = kind == DxtKind::kDxt1 ? 1 : kind == DxtKind::kDxt3 ? 3 : 5;
        const Error e = Compare(image, DecodeDxt(bits.data(), pitch, decodeKind, 4, 4));
        EXPECT_EQ(e.maxColour, 0) << decodeKind;
        EXPECT_EQ(e.maxAlpha, 0) << decodeKind;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, DxtTwoColours,
                         testing::Values(TwoColours{{255, 130, 8, 255}, {0, 65, 255, 255}},
                                         TwoColours{{255, 0, 0, 255}, {0, 0, 255, 255}},
                                         TwoColours{{0, 255, 0, 255}, {255, 0, 255, 255}},
                                         TwoColours{{255, 255, 255, 255}, {0, 130, 0, 255}},
                                         TwoColours{{8, 8, 8, 255}, {8, 8, 8, 255}}));

TEST(DxtEncoder, Dxt1MarksPixelsBelowHalfAlphaTransparent) {
    Image image = Ramp(true);
    int pitch = 0;
    const auto bits = Encode(image, DxtKind::kDxt1, false, &pitch);
    const Image decoded = DecodeDxt(bits.data(), pitch, 1, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool opaque = image.Pixel(x, y)[3] >= 128;
            ASSERT_EQ(decoded.Pixel(x, y)[3], opaque ? 255 : 0) << x << "," << y;
            for (int c = 0; c < 3 && opaque; ++c)
                EXPECT_NEAR(decoded.Pixel(x, y)[c], image.Pixel(x, y)[c], 10);
        }
    // A block with no opaque pixel at all.
    Image clear = MakeImage(4, 4, true);
    const auto clearBits = Encode(clear, DxtKind::kDxt1, false, &pitch);
    EXPECT_EQ(DecodeDxt(clearBits.data(), pitch, 1, 4, 4).Pixel(2, 2)[3], 0);
}

TEST(DxtEncoder, Dxt5KeepsFullyOpaqueAndFullyClearAlphaExact) {
    Image image = MakeImage(4, 4, true);
    const std::uint8_t alphas[16] = {0, 255, 100, 120, 0, 255, 140, 160, 0, 0, 255, 255, 110, 130, 150, 170};
    for (int i = 0; i < 16; ++i)
        image.Pixel(i % 4, i / 4)[3] = alphas[i];
    int pitch = 0;
    const auto bits = Encode(image, DxtKind::kDxt5, false, &pitch);
    const Image decoded = DecodeDxt(bits.data(), pitch, 5, 4, 4);
    for (int i = 0; i < 16; ++i) {
        const int got = decoded.Pixel(i % 4, i / 4)[3];
        if (alphas[i] == 0 || alphas[i] == 255)
            EXPECT_EQ(got, alphas[i]) << i;
        else
            EXPECT_NEAR(got, alphas[i], 8) << i;
    }
}

TEST(DxtEncoder, EdgeBlocksRepeatTheEdgeAndStayInsideTheirRows) {
    // 5 x 3 pixels need 2 x 1 blocks; the bytes after the row's pitch stay untouched.
    Image image = MakeImage(5, 3, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = image.Pixel(x, y);
            p[0] = x == 4 ? 255 : 0;
            p[1] = 0;
            p[2] = x == 4 ? 0 : 255;
            p[3] = 255;
        }
    std::vector<std::uint8_t> bits(40, 0xCD);
    EncodeDxt(image, DxtKind::kDxt1, false, bits.data(), 32);
    for (int i = 16; i < 40; ++i)
        EXPECT_EQ(bits[i], 0xCD);
    const Image decoded = DecodeDxt(bits.data(), 32, 1, 5, 3);
    EXPECT_EQ(Compare(image, decoded).maxColour, 0);
}

TEST(DxtEncoder, PremultipliedKindsScaleColourByAlpha) {
    Image image = MakeImage(4, 4, true);
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* p = image.Pixel(i % 4, i / 4);
        p[0] = 255, p[1] = 255, p[2] = 255, p[3] = 136;
    }
    for (const DxtKind kind : {DxtKind::kDxt3, DxtKind::kDxt5}) {
        int pitch = 0;
        const auto bits = Encode(image, kind, true, &pitch);
        const Image decoded = DecodeDxt(bits.data(), pitch, kind == DxtKind::kDxt3 ? 3 : 5, 4, 4);
        EXPECT_NEAR(decoded.Pixel(1, 1)[0], 136, 4);
        EXPECT_NEAR(decoded.Pixel(1, 1)[3], 136, 1);
    }
}

} // namespace
