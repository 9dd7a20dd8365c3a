// The generators' shared picture code: periodic noise tiles without a seam, and a TGA written
// by the generators reads back through the saver's own image decoder with its alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3dx8/ImageDecoder.h"
#include "tools/art/Image.h"
#include "tools/art/Writers.h"

namespace {

// The second sample of each pair lies one period on in x or two periods back in y. Since y starts
// at 0, the samples for i up to 54 have a negative coordinate after the shift (54 * 0.291 - 16 is
// about -0.29), so wrapping below zero is covered too.
TEST(PeriodicNoise, RepeatsOverItsPeriodAndVariesWithin) {
    constexpr int kPeriod = 8;
    // Starting from 1 and 0 lets the first sample replace the bounds; the spread check at the end
    // then rejects a constant function, which would pass every repeat check.
    float lowest = 1, highest = 0;
    for (int i = 0; i < 200; ++i) {
        const float x = i * 0.173f, y = i * 0.291f;
        const float v = art::PeriodicFbm(x, y, kPeriod, 7, 5);
        EXPECT_NEAR(v, art::PeriodicFbm(x + kPeriod, y, kPeriod, 7, 5), 1e-5f) << i;
        EXPECT_NEAR(v, art::PeriodicFbm(x, y - 2 * kPeriod, kPeriod, 7, 5), 1e-5f) << i;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GT(highest - lowest, 0.2f);
}

// Alpha is indexed as y * width + x, so with a width of 6 entry 6 is (0, 1), entry 11 is (5, 1)
// and entry 3 is (3, 0). Against the threshold of 0.5 only the red and the blue texel count as
// opaque.
TEST(DilateColour, FillsTransparentTexelsFromTheNearestOpaqueOnes) {
    art::Image image(6, 3, {0, 0, 0});
    std::fill(image.alpha.begin(), image.alpha.end(), 0.0f);
    image.At(0, 1) = {1, 0, 0};
    image.alpha[6] = 1.0f;
    image.At(5, 1) = {0, 0, 1};
    image.alpha[11] = 0.8f;
    image.At(3, 0) = {0, 1, 0};
    image.alpha[3] = 0.2f; // below the threshold: its colour is replaced
    art::DilateColour(image, 0.5f);
    // (1, 1) is one texel from red and four from blue; (4, 2) is a diagonal step from blue.
    EXPECT_FLOAT_EQ(image.At(1, 1).r, 1);
    EXPECT_FLOAT_EQ(image.At(1, 1).b, 0);
    EXPECT_FLOAT_EQ(image.At(4, 2).b, 1);
    EXPECT_FLOAT_EQ(image.At(4, 2).r, 0);
    EXPECT_FLOAT_EQ(image.At(3, 0).g, 0);
    // Red and blue each sum to 1 and the black fill to 0, so a texel left unfilled shows up here.
    // Green would also sum to 1, which is why (3, 0) has its own check above.
    for (const art::Rgb& p : image.pixels)
        EXPECT_FLOAT_EQ(p.r + p.g + p.b, 1) << "every texel took a colour of the opaque ones";
    // Only colours are spread; the alpha of a replaced texel stays as it was.
    EXPECT_EQ(image.alpha[3], 0.2f);
    // With no texel over the threshold there is no colour to spread, and the picture must come
    // back unchanged.
    art::Image empty(2, 2, {0.5f, 0.5f, 0.5f});
    std::fill(empty.alpha.begin(), empty.alpha.end(), 0.0f);
    art::DilateColour(empty, 0.5f);
    EXPECT_FLOAT_EQ(empty.At(1, 1).g, 0.5f);
}

// The coloured texels sit off the centre and in different rows, so a flipped row order or swapped
// red and blue would fail the comparison.
TEST(TgaWriter, ReadsBackThroughTheDecoderWithAlpha) {
    art::Image image(3, 2, {1, 0, 0});
    image.At(1, 0) = {0, 1, 0};
    image.At(2, 1) = {0, 0, 1};
    image.alpha[1] = 0.0f;
    image.alpha[5] = 0.5f;
    const std::string path = ::testing::TempDir() + "art_test.tga";
    ASSERT_TRUE(art::WriteTga(path, image));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the decoder's checks, because a failing ASSERT returns from the test at once.
    std::remove(path.c_str());

    Image decoded;
    std::string error;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), &decoded, &error)) << error;
    ASSERT_EQ(decoded.width, 3);
    ASSERT_EQ(decoded.height, 2);
    EXPECT_TRUE(decoded.hasAlpha);
    auto rgba = [&](int x, int y) {
        const std::uint8_t* p = decoded.Pixel(x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(rgba(0, 0), (std::vector<int>{255, 0, 0, 255}));
    // Full green under zero alpha: colour is stored unmultiplied, so it survives where nothing is
    // visible.
    EXPECT_EQ(rgba(1, 0), (std::vector<int>{0, 255, 0, 0}));
    // An alpha of 0.5 is 127.5 in bytes and is expected to round up to 128.
    EXPECT_EQ(rgba(2, 1), (std::vector<int>{0, 0, 255, 128}));
}

// A card: one opaque texel in a transparent field; every other texel takes its colour,
// also the far corner, and the alpha keeps the shape.
TEST(CardAlpha, DilationSpreadsTheOpaqueColourUnderTransparentTexels) {
    art::Image card(6, 4, {0, 0, 0});
    std::fill(card.alpha.begin(), card.alpha.end(), 0.0f);
    card.Cover(1, 1, {0.2f, 0.6f, 0.3f}, 1.0f);
    card.Cover(4, 1, {0.4f, 0.2f, 0.3f}, 1.0f);
    art::DilateColour(card, 0.5f);
    // (0, 3) is nearer to the covered texel at (1, 1), and (5, 3) to the one at (4, 1), so each
    // corner shows which source it took.
    EXPECT_FLOAT_EQ(card.At(0, 3).g, 0.6f);
    EXPECT_FLOAT_EQ(card.At(5, 3).r, 0.4f);
    EXPECT_NEAR(card.At(2, 1).g, 0.6f, 1e-6f);
    EXPECT_EQ(card.alpha[3 * 6 + 5], 0.0f);
    EXPECT_EQ(card.alpha[1 * 6 + 4], 1.0f);
}

TEST(CardAlpha, CoveringStrokesPaintAlphaAndTheCutLeavesNoFringe) {
    art::Image card(16, 16, {0, 0, 0});
    std::fill(card.alpha.begin(), card.alpha.end(), 0.0f);
    card.Capsule(3, 8, 13, 8, 2.0f, {1, 1, 1}, true);
    EXPECT_EQ(card.alpha[8 * 16 + 8], 1.0f);
    EXPECT_EQ(card.alpha[0], 0.0f);
    // The soft edge has to exist before the cut, or the all-or-nothing check after it would prove
    // nothing.
    const bool fringe = std::any_of(card.alpha.begin(), card.alpha.end(), [](float a) { return a > 0 && a < 1; });
    EXPECT_TRUE(fringe);
    art::CutAlpha(card, 0.5f);
    EXPECT_TRUE(std::all_of(card.alpha.begin(), card.alpha.end(), [](float a) { return a == 0 || a == 1; }));
    EXPECT_EQ(card.alpha[8 * 16 + 8], 1.0f);

    // Without cover a stroke leaves the alpha alone.
    art::Image plain(16, 16, {0, 0, 0});
    std::fill(plain.alpha.begin(), plain.alpha.end(), 0.0f);
    plain.Capsule(3, 8, 13, 8, 2.0f, {1, 1, 1});
    EXPECT_EQ(plain.alpha[8 * 16 + 8], 0.0f);
    EXPECT_GT(plain.At(8, 8).r, 0.9f);
}

// Hex takes its digits with or without the leading # and in either case.
TEST(Colours, HexTextAndSmoothSteps) {
    const art::Rgb c = art::Hex("#4a6f9c");
    EXPECT_FLOAT_EQ(c.r, 0x4a / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 0x6f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 0x9c / 255.0f);
    EXPECT_FLOAT_EQ(art::Hex("FFC978").b, 0x78 / 255.0f);
    struct Case {
        float e0, e1, x, step;
    };
    // The step is t * t * (3 - 2 * t) with t clamped to 0..1: 0.25 gives 0.0625 * 2.5 = 0.15625.
    // Edges in falling order turn it round: from 1 to 0, x 0.25 is t 0.75 and gives 0.84375.
    for (const Case& k : {Case{0, 1, -1, 0}, Case{0, 1, 0.5f, 0.5f}, Case{0, 1, 0.25f, 0.15625f},
                          Case{0, 1, 2, 1}, Case{1, 0, 0.25f, 0.84375f}, Case{2, 4, 3, 0.5f}})
        EXPECT_FLOAT_EQ(art::SmoothStep(k.e0, k.e1, k.x), k.step) << k.e0 << " " << k.e1 << " " << k.x;
}

TEST(Dither, KeepsAGentleRampOnAverageWithoutItsBands) {
    // A ramp of two 8-bit steps across 512 columns: plain rounding gives three wide bands.
    constexpr int kWidth = 512, kHeight = 64;
    art::Image ramp(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // One 8-bit step takes 256 columns, hence an undithered run of more than 200 equal
            // bytes.
            const float v = 0.5f + 2.0f / 255.0f * x / kWidth;
            ramp.At(x, y) = {v, v, v};
        }
    art::Image dithered = ramp;
    art::Dither(dithered, 11);
    const std::vector<std::uint8_t> plain = ramp.ToRgb8(), grained = dithered.ToRgb8();
    int longestPlain = 0, longestGrained = 0;
    for (int y = 0; y < kHeight; ++y) {
        // Runs are counted along a row and start again at 1 in each. The ramp is grey, so
        // comparing the red byte with the one three bytes back is enough.
        int runPlain = 1, runGrained = 1;
        for (int x = 1; x < kWidth; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 3;
            runPlain = plain[i] == plain[i - 3] ? runPlain + 1 : 1;
            runGrained = grained[i] == grained[i - 3] ? runGrained + 1 : 1;
            longestPlain = std::max(longestPlain, runPlain);
            longestGrained = std::max(longestGrained, runGrained);
        }
    }
    EXPECT_GT(longestPlain, 200);
    EXPECT_LT(longestGrained, 60);
    for (int x = 0; x < kWidth; x += 32) {
        float mean = 0;
        for (int y = 0; y < kHeight; ++y) {
            const float change = dithered.At(x, y).r - ramp.At(x, y).r;
            EXPECT_LE(std::fabs(change), 1.0f / 255.0f);
            mean += grained[(static_cast<std::size_t>(y) * kWidth + x) * 3] / 255.0f;
        }
        // Column 0 is 127.5 in bytes, so without dithering its mean would be off by half a step
        // and miss the 0.4 limit; the grain has to average out over the 64 rows.
        EXPECT_NEAR(mean / kHeight, ramp.At(x, 0).r, 0.4f / 255.0f) << "column " << x;
    }
}

TEST(PeriodicCells, RepeatOverTheirPeriodWithTheSameCellNumbers) {
    constexpr int kPeriod = 6;
    for (int i = 0; i < 100; ++i) {
        const float x = i * 0.237f, y = i * 0.119f + 0.3f;
        const art::CellSample a = art::PeriodicCells(x, y, kPeriod, 9);
        // Subtracting three periods makes y negative for every sample, so the cell number must
        // wrap from below zero and still land in 0 to 35.
        const art::CellSample b = art::PeriodicCells(x + kPeriod, y - 3 * kPeriod, kPeriod, 9);
        EXPECT_NEAR(a.nearest, b.nearest, 1e-4f) << i;
        EXPECT_NEAR(a.secondNearest, b.secondNearest, 1e-4f) << i;
        EXPECT_EQ(a.cell, b.cell) << i;
        EXPECT_LE(a.nearest, a.secondNearest);
        EXPECT_GE(a.cell, 0);
        EXPECT_LT(a.cell, kPeriod * kPeriod);
    }
}

// The stroke runs from x 14 to 18 on a picture 16 wide, so its last part belongs to the first
// columns. Column 8 and row 6 must stay black, which shows that it is wrapped and not smeared.
TEST(WrappedCapsule, AStrokeOverAnEdgeComesInAtTheOtherSide) {
    art::Image image(16, 8, {0, 0, 0});
    image.WrappedCapsule(14, 2.5f, 18, 2.5f, 0.6f, {1, 1, 1});
    EXPECT_GT(image.At(15, 2).r, 0.9f);
    EXPECT_GT(image.At(1, 2).r, 0.9f); // x 17 is x 1
    EXPECT_EQ(image.At(8, 2).r, 0.0f);
    EXPECT_EQ(image.At(1, 6).r, 0.0f);
}

} // namespace
