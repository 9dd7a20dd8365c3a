/*
 * Builds and reads the pictures the image suites compare against. The block decoder works on one 4
 * x 4 block at a time: DecodeColours fills the colours, DecodeDxt replaces the alpha for kinds 3
 * and 5, and the pixels inside the image are then copied out. It uses plain integer arithmetic and
 * keeps no state between calls.
 */
#include "tests/platform/d3dx8/TestImages.h"

#include <algorithm>
#include <fstream>
#include <iterator>

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty vector, not an error.
std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream file(std::string(FM_SOURCE_DIR) + "/tests/platform/d3dx8/fixtures/" + name,
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Rgba PatternPixel(int x, int y, bool withAlpha) {
    // Indexed as [y][x], so x must be 0 to 2 and y 0 or 1; nothing checks this.
    static const Rgba kColours[2][3] = {{{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 128}},
                                        {{255, 255, 255, 64}, {255, 128, 0, 255}, {0, 128, 255, 200}}};
    Rgba p = kColours[y][x];
    if (!withAlpha) p.a = 255;
    return p;
}

Image MakeImage(int width, int height, bool hasAlpha) {
    Image image;
    image.width = width;
    image.height = height;
    image.hasAlpha = hasAlpha;
    // Four bytes per pixel whatever hasAlpha says, all zero, so alpha starts at 0 too. The cast
    // widens the product before it can overflow an int.
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return image;
}

namespace {

void Unpack565(unsigned v, int out[3]) {
    const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 | 7 = 255,
    // where a plain shift would stop at 248.
    out[0] = r << 3 | r >> 2;
    out[1] = g << 2 | g >> 4;
    out[2] = b << 3 | b >> 2;
}

// The colour half of a block; DXT1 honours the three-colour mode, the others never do.
void DecodeColours(const std::uint8_t* block, bool dxt1, int rgba[16][4]) {
    const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    int palette[4][4];
    Unpack565(c0, palette[0]);
    Unpack565(c1, palette[1]);
    palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
    for (int c = 0; c < 3; ++c) {
        // The order of the two stored colours selects the mode. With 255 and 0 in a channel,
        // four-colour mode adds 170 and 85; three-colour mode adds 127 and black.
        if (!dxt1 || c0 > c1) {
            palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
            palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
        } else {
            palette[2][c] = (palette[0][c] + palette[1][c]) / 2;
            palette[3][c] = 0;
        }
    }
    // In three-colour mode, which equal colours also select, index 3 is transparent.
    if (dxt1 && c0 <= c1) palette[3][3] = 0;
    // Two bits per pixel, with the top-left pixel lowest. The last byte is cast first, since
    // shifting it by 24 as an int could reach the sign bit.
    const std::uint32_t indices =
        block[4] | block[5] << 8 | block[6] << 16 | static_cast<std::uint32_t>(block[7]) << 24;
    for (int i = 0; i < 16; ++i)
        std::copy(palette[(indices >> (2 * i)) & 3], palette[(indices >> (2 * i)) & 3] + 4, rgba[i]);
}

} // namespace

Image DecodeDxt(const std::uint8_t* bits, int pitch, int kind, int width, int height) {
    Image image = MakeImage(width, height, kind != 1);
    const int blockBytes = kind == 1 ? 8 : 16;
    // Rounding up includes blocks that the image covers only in part; pitch is the bytes in one
    // row of blocks.
    for (int by = 0; by < (height + 3) / 4; ++by)
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            const std::uint8_t* block = bits + by * pitch + bx * blockBytes;
            int rgba[16][4];
            // Kinds 3 and 5 store eight bytes of alpha ahead of the colours.
            DecodeColours(kind == 1 ? block : block + 8, kind == 1, rgba);
            if (kind == 3)
                for (int i = 0; i < 16; ++i)
                    rgba[i][3] = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
            if (kind == 5) {
                int palette[8] = {block[0], block[1]};
                // The order of the end values picks the mode: 70 and 0 give the steps 60, 50, 40,
                // 30, 20, 10. Otherwise there are four steps, plus fixed 0 and 255.
                if (block[0] > block[1]) {
                    for (int k = 1; k < 7; ++k)
                        palette[k + 1] = ((7 - k) * block[0] + k * block[1]) / 7;
                } else {
                    for (int k = 1; k < 5; ++k)
                        palette[k + 1] = ((5 - k) * block[0] + k * block[1]) / 5;
                    palette[6] = 0;
                    palette[7] = 255;
                }
                std::uint64_t indices = 0;
                for (int b = 0; b < 6; ++b)
                    indices |= static_cast<std::uint64_t>(block[2 + b]) << (8 * b);
                for (int i = 0; i < 16; ++i)
                    rgba[i][3] = palette[(indices >> (3 * i)) & 7];
            }
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Pixels that pad an edge block have no place in the image.
                if (x >= width || y >= height) continue;
                for (int c = 0; c < 4; ++c)
                    image.Pixel(x, y)[c] = static_cast<std::uint8_t>(rgba[i][c]);
            }
        }
    return image;
}
