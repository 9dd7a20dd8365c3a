// Rock, wood, shingles and the house's door, window and chimney stone.
#include <algorithm>
#include <cmath>

#include "tools/modelgen/Shapes.h"
#include "tools/modelgen/Textures.h"

namespace modelgen {

namespace {

// Paints square pictures texel by texel, each colour worked out from the texel's position through
// noise, hashes and sine waves. The private painters fill one rectangle of an image handed to
// them: Wood is put together from all three, while HouseDetails lays planks first and then paints
// a frame and brace over them. RockSurface and Shingles compute every texel themselves and tile
// because their noise spans a whole number of periods, so opposite edges meet.
float Fract(float x) {
    return x - std::floor(x);
}

// Wood grain along v in the rectangle [x0, x1) x [y0, y1), tiling over its own size.
void Planks(art::Image& image, int x0, int y0, int x1, int y1, int boards, int seed) {
    const int w = x1 - x0, h = y1 - y0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float u = static_cast<float>(x - x0) / w, v = static_cast<float>(y - y0) / h;
            const int board = static_cast<int>(u * boards);
            const float across = Fract(u * boards);
            // v covers 32 noise cells with a period of 32, so the top and bottom edges join. The
            // board number shifts both the position and the seed, which keeps neighbouring boards
            // from sharing a grain.
            const float grain = art::PeriodicFbm(u * 4 + board * 1.7f, v * 32, 32, seed + board, 3);
            const float streak = 0.5f + 0.5f * std::sin(2 * kPi * (across * 3 + grain * 2.5f));
            // The streak supplies up to 0.7 of the blend; the rest is a hash of the board number,
            // constant over a board, so each one keeps its own tone.
            art::Rgb c = art::Mix(art::Hex("#7a5c3c"), art::Hex("#9a7a52"), streak * 0.7f + art::Hash(board, 0, seed) * 0.3f);
            const float edge = std::min(across, 1.0f - across) * boards * w / 4.0f;
            if (edge < 1.2f) c = art::Scale(c, 0.45f + 0.3f * edge);
            image.At(x, y) = c;
        }
    }
}

// Bark along the log (v), with a lit ridge pattern, in [x0, x1) x [y0, y1).
void LogBark(art::Image& image, int x0, int y0, int x1, int y1, int seed) {
    const int w = x1 - x0, h = y1 - y0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float u = static_cast<float>(x - x0) / w, v = static_cast<float>(y - y0) / h;
            const float warp = art::PeriodicFbm(u * 8, v * 8, 8, seed, 4);
            // Seven whole waves fit across the width, so the ridges meet at the left and right
            // edges; a fractional count would leave a seam. A warp of 0.5 shifts a ridge by 0.4 of
            // a wave.
            const float ridge = 0.5f + 0.5f * std::sin(2 * kPi * (u * 7 + warp * 0.8f));
            const float spots = art::PeriodicFbm(u * 16, v * 16, 16, seed + 5, 3);
            art::Rgb c = art::Mix(art::Hex("#4a3826"), art::Hex("#6e5236"), ridge);
            c = art::Mix(c, art::Hex("#8a6a46"), std::max(0.0f, spots - 0.55f) * 2.0f);
            image.At(x, y) = c;
        }
    }
}

// End grain: rings around the centre of [x0, x1) x [y0, y1), bark at the rim.
void EndGrain(art::Image& image, int x0, int y0, int x1, int y1) {
    // The radius comes from the width alone, so the rectangle has to be square for the rim to
    // touch all four sides.
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, r = (x1 - x0) * 0.5f;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) / r;
            const float wobble = art::Fbm(dx * 0.05f, dy * 0.05f, 3, 3) * 0.08f;
            const float ring = 0.5f + 0.5f * std::cos(2 * kPi * (d + wobble) * 12);
            art::Rgb c = art::Mix(art::Hex("#9a7c58"), art::Hex("#7a5e40"), ring * 0.6f + d * 0.3f);
            // d is 1 at the middle of a side and about 1.41 in the corners, so the corners take
            // the bark colour too and no texel is left unpainted.
            if (d > 0.92f) c = art::Hex("#4a3826");
            // One radial split at 0.8 radians, towards the lower right as y grows downwards. The
            // test is on the angle, so the split widens outwards: with r = 128 it is about 1 texel
            // wide at d = 0.2 and 4.6 at d = 0.9.
            const float crack = std::fabs(std::atan2(dy, dx) - 0.8f);
            if (crack < 0.02f && d > 0.2f && d < 0.9f) c = art::Scale(c, 0.6f);
            image.At(x, y) = c;
        }
    }
}

} // namespace

art::Image RockSurface(const char* base, int seed) {
    constexpr int kSize = 256;
    art::Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            const float coarse = art::PeriodicFbm(u * 4, v * 4, 4, seed, 5);
            const float fine = art::PeriodicFbm(u * 32, v * 32, 32, seed + 1, 3);
            const float lichen = art::PeriodicFbm(u * 8, v * 8, 8, seed + 2, 4);
            // Distance of the noise from its 0.5 level: small values trace thin winding lines
            // where the noise crosses that level.
            const float crack = std::fabs(art::PeriodicFbm(u * 6, v * 6, 6, seed + 3, 4) - 0.5f);
            art::Rgb c = art::Scale(art::Hex(base), 0.8f + 0.4f * coarse + 0.2f * (fine - 0.5f));
            // Lichen starts where its noise passes 0.64 and stops growing stronger at 0.79, so the
            // rock colour keeps at least 0.55 of the mix.
            c = art::Mix(c, art::Hex("#8f9a6a"), std::clamp((lichen - 0.64f) * 3.0f, 0.0f, 0.45f));
            if (crack < 0.008f) c = art::Scale(c, 0.7f + crack * 30);
            image.At(x, y) = c;
        }
    }
    return image;
}

art::Image Wood() {
    constexpr int kSize = 512;
    art::Image image(kSize, kSize);
    LogBark(image, 0, 0, kSize / 2, kSize, 31);
    EndGrain(image, kSize / 2, 0, kSize, kSize / 2);
    Planks(image, kSize / 2, kSize / 2, kSize, kSize, 4, 33);
    return image;
}

art::Image Shingles() {
    constexpr int kSize = 256, kRows = 8, kColumns = 6;
    art::Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float v = static_cast<float>(y) / kSize * kRows;
            const int row = static_cast<int>(v);
            // Odd rows move by half a shingle, so u reaches 6.5 there. The half shingle at the
            // right edge is column 6, which the modulo below turns into 0, giving it the tone of
            // its other half at the left edge.
            const float u = static_cast<float>(x) / kSize * kColumns + (row % 2) * 0.5f;
            const int column = static_cast<int>(u);
            const float tone = art::Hash(column % kColumns, row, 9);
            const float grain = art::PeriodicFbm(static_cast<float>(x) / kSize * 32, static_cast<float>(y) / kSize * 8,
                                                 8, 10, 3);
            art::Rgb c = art::Scale(art::Mix(art::Hex("#4d4a45"), art::Hex("#6a5e50"), tone), 0.85f + 0.3f * grain);
            // Each shingle darker at its lower edge (under the next row) and in the gaps.
            const float down = Fract(v);
            c = art::Scale(c, 0.7f + 0.3f * (1.0f - down));
            if (Fract(u) < 0.04f || down > 0.93f) c = art::Scale(c, 0.45f);
            image.At(x, y) = c;
        }
    }
    return image;
}

art::Image HouseDetails() {
    constexpr int kSize = 512;
    art::Image image(kSize, kSize);
    // The door: vertical boards in a dark frame, on the left half.
    Planks(image, 0, 0, kSize / 2, kSize, 5, 41);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize / 2; ++x) {
            const bool frame = x < 14 || x >= kSize / 2 - 14 || y < 14;
            // The brace drops 1.9 texels per column, from y = 40 at the left frame to about 471 at
            // the right one. It only darkens what is there, so the planks must already be painted.
            const bool brace = std::fabs((y - 40.0f) - (x - 14.0f) * 1.9f) < 6.0f && y > 40 && y < kSize - 40;
            if (frame) image.At(x, y) = art::Hex("#3a2a1c");
            else if (brace) image.At(x, y) = art::Scale(image.At(x, y), 0.75f);
        }
    image.Capsule(200, 270, 212, 270, 5, art::Hex("#2a2a28"));
    // The window: four dark panes with a warm glint in a light frame, top right.
    for (int y = 0; y < kSize / 2; ++y)
        for (int x = kSize / 2; x < kSize; ++x) {
            const int lx = x - kSize / 2, ly = y;
            const bool frame = lx < 18 || lx >= 238 || ly < 18 || ly >= 238 || std::abs(lx - 128) < 7 ||
                               std::abs(ly - 128) < 7;
            // A diagonal band centred on lx = ly + 20 that fades out 30 texels to either side;
            // with both factors the warm colour reaches at most 0.3 of the mix.
            const float glint = std::max(0.0f, 1.0f - std::fabs(lx - ly - 20.0f) / 30.0f) * 0.5f;
            image.At(x, y) = frame ? art::Hex("#7e6a4e") : art::Mix(art::Hex("#1e2326"), art::Hex("#c9a878"), glint * 0.6f);
        }
    // Stone for the chimney, bottom right: rounded grey stones in mortar.
    for (int y = kSize / 2; y < kSize; ++y)
        for (int x = kSize / 2; x < kSize; ++x) {
            const float u = static_cast<float>(x - kSize / 2) / (kSize / 2), v = static_cast<float>(y - kSize / 2) / (kSize / 2);
            const int row = static_cast<int>(v * 6);
            const float su = u * 4 + (row % 2) * 0.5f;
            const float eu = Fract(su), ev = Fract(v * 6);
            // Distance to the nearest joint as a fraction of the stone's cell, 0.5 at most. Below
            // 0.06 is mortar; from there the stone brightens from about 0.87 to full at 1/6, which
            // makes it look rounded.
            const float edge = std::min({eu, 1 - eu, ev, 1 - ev});
            const float tone = art::Hash(static_cast<int>(su), row, 12);
            const float grain = art::Fbm(u * 40, v * 40, 13, 3);
            const art::Rgb stone = art::Scale(art::Mix(art::Hex("#6f6b64"), art::Hex("#8d877c"), tone), 0.8f + 0.4f * grain);
            image.At(x, y) = edge < 0.06f ? art::Hex("#4a4640") : art::Scale(stone, 0.8f + 0.2f * std::min(1.0f, edge * 6));
        }
    return image;
}

} // namespace modelgen
