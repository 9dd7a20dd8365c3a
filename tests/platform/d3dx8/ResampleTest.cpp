/*
 * Checks the image scaler and the mip chain helpers on tiny pictures whose results can be worked
 * out by hand. Shrinking must average the covered pixels, growing must blend between pixel
 * centres, and repeated halving must agree with the sizes of a mip chain. Each test builds its own
 * source with MakeImage, so none depends on another.
 */
#include <gtest/gtest.h>

#include "platform/d3dx8/ImageResample.h"
#include "tests/platform/d3dx8/TestImages.h"

namespace {

TEST(ResampleImage, ShrinkingAveragesTheCoveredPixels) {
    Image image = MakeImage(4, 2, true);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) {
            std::uint8_t* p = image.Pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 60); // 0, 60, 120, 180
            p[1] = static_cast<std::uint8_t>(y * 100);
            p[2] = 10;
            p[3] = static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0);
        }
    const Image half = ResampleImage(image, 2, 1);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    EXPECT_TRUE(half.hasAlpha);
    EXPECT_EQ(half.Pixel(0, 0)[0], 30);
    EXPECT_EQ(half.Pixel(1, 0)[0], 150);
    EXPECT_EQ(half.Pixel(0, 0)[1], 50);
    EXPECT_EQ(half.Pixel(0, 0)[2], 10);
    EXPECT_EQ(half.Pixel(1, 0)[3], 128); // two of four opaque, rounded

    // Three source pixels onto two: each target covers one and a half.
    const Image third = ResampleImage(ResampleImage(image, 3, 2), 2, 2);
    EXPECT_EQ(third.width, 2);
    const Image one = ResampleImage(image, 1, 1);
    // The whole red row averages to (0 + 60 + 120 + 180) / 4 = 90.
    EXPECT_EQ(one.Pixel(0, 0)[0], 90);
}

TEST(ResampleImage, GrowingInterpolatesBetweenCentresAndClampsAtTheEdges) {
    // Target pixel x has its centre at (x + 0.5) / 2 - 0.5 in source pixels: -0.25, 0.25, 0.75 and
    // 1.25.
    Image image = MakeImage(2, 1, false);
    image.Pixel(0, 0)[0] = 0;
    image.Pixel(1, 0)[0] = 200;
    const Image wide = ResampleImage(image, 4, 1);
    ASSERT_EQ(wide.width, 4);
    EXPECT_EQ(wide.Pixel(0, 0)[0], 0);   // left of the first centre: clamped
    EXPECT_EQ(wide.Pixel(1, 0)[0], 50);  // a quarter of the way
    EXPECT_EQ(wide.Pixel(2, 0)[0], 150); // three quarters
    EXPECT_EQ(wide.Pixel(3, 0)[0], 200);
    const Image same = ResampleImage(image, 2, 1);
    EXPECT_EQ(same.pixels, image.pixels);
}

TEST(MipChain, HalvesEachSideDownToOne) {
    EXPECT_EQ(FullMipChainLength(256, 256), 9);
    // The longer side sets the count: 64 reaches 1 early and stays there while 256 goes on.
    EXPECT_EQ(FullMipChainLength(256, 64), 9);
    EXPECT_EQ(FullMipChainLength(5, 3), 3);
    EXPECT_EQ(FullMipChainLength(1, 1), 1);
    Image level = MakeImage(5, 3, false);
    // Odd sides round down, and a 1 x 1 level halves to 1 x 1 again.
    const int sizes[][2] = {{2, 1}, {1, 1}, {1, 1}};
    for (const auto& size : sizes) {
        level = NextMipLevel(level);
        EXPECT_EQ(level.width, size[0]);
        EXPECT_EQ(level.height, size[1]);
    }
}

} // namespace
