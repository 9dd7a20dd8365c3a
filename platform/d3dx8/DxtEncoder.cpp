// S3TC block encoding: a colour block (two RGB565 end points and 2-bit indices), and
// for DXT3 explicit 4-bit alphas or for DXT5 two alpha end points with 3-bit indices.
#include "platform/d3dx8/DxtEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Colour {
    float r, g, b;
};

Colour operator+(Colour a, Colour b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour operator-(Colour a, Colour b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
Colour operator*(float s, Colour c) {
    return {s * c.r, s * c.g, s * c.b};
}
float Dot(Colour a, Colour b) {
    return a.r * b.r + a.g * b.g + a.b * b.b;
}

// Rounds each channel to the nearest 5- or 6-bit step: red 128 is 15.56 steps and becomes 16,
// which Unpack565 widens to 132. The clamp is needed because end points from AxisEndPoints and
// Refit can fall outside 0 to 255.
std::uint16_t Pack565(Colour c) {
    const auto channel = [](float v, int top) {
        return static_cast<std::uint16_t>(
            std::clamp(std::lround(v * top / 255.0f), 0L, static_cast<long>(top)));
    };
    return static_cast<std::uint16_t>(channel(c.r, 31) << 11 | channel(c.g, 63) << 5 | channel(c.b, 31));
}

// A 565 colour widened to 8 bits per channel as decoders do: the top bits repeated below.
Colour Unpack565(std::uint16_t p) {
    const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return {static_cast<float>(r << 3 | r >> 2), static_cast<float>(g << 2 | g >> 4),
            static_cast<float>(b << 3 | b >> 2)};
}

struct ColourBlock {
    Colour pixels[16];
    bool opaque[16]; // false: a transparent texel of a three-colour DXT1 block
};

// One candidate encoding. error is the sum of squared RGB distances over the opaque pixels, so
// candidates for the same block can be compared directly.
struct ColourFit {
    std::uint16_t end0, end1;
    std::uint8_t indices[16];
    float error;
};

// The palette the decoder builds from two end points: four colours, or three and transparent.
int Palette(std::uint16_t end0, std::uint16_t end1, Colour palette[4]) {
    const Colour a = Unpack565(end0), b = Unpack565(end1);
    palette[0] = a;
    palette[1] = b;
    // The order of the packed values is itself the mode flag in DXT1: the larger one first means
    // four colours. In the other mode palette[3] is left unset, as index 3 means transparent
    // there.
    if (end0 > end1) {
        palette[2] = (1.0f / 3) * (2.0f * a + b);
        palette[3] = (1.0f / 3) * (a + 2.0f * b);
        return 4;
    }
    palette[2] = 0.5f * (a + b);
    return 3;
}

// Orders the end points for the mode wanted, then gives every pixel its nearest entry.
ColourFit Assign(std::uint16_t e0, std::uint16_t e1, bool threeColour, const ColourBlock& block) {
    // Swapping the end points is harmless here because the indices are worked out afterwards.
    if (threeColour ? e0 > e1 : e0 < e1) std::swap(e0, e1);
    ColourFit fit{e0, e1, {}, 0.0f};
    Colour palette[4];
    // Equal end points cannot signal four-colour mode, so only entry 0 is offered. It decodes to
    // the same colour in either mode.
    const int entries = e0 == e1 ? 1 : Palette(e0, e1, palette);
    if (e0 == e1) palette[0] = Unpack565(e0);
    for (int i = 0; i < 16; ++i) {
        // Transparent pixels take index 3 and add nothing to the error, so their colour does not
        // influence the fit.
        if (!block.opaque[i]) {
            fit.indices[i] = 3;
            continue;
        }
        float best = 1e30f;
        for (int k = 0; k < entries; ++k) {
            const Colour d = block.pixels[i] - palette[k];
            const float distance = Dot(d, d);
            if (distance < best) {
                best = distance;
                fit.indices[i] = static_cast<std::uint8_t>(k);
            }
        }
        fit.error += best;
    }
    return fit;
}

// The end points that best reproduce the pixels for the given indices (least squares).
bool Refit(const ColourFit& fit, const ColourBlock& block, Colour* end0, Colour* end1) {
    const float fourWeights[4] = {1.0f, 0.0f, 2.0f / 3, 1.0f / 3};
    const float threeWeights[3] = {1.0f, 0.0f, 0.5f};
    const bool four = fit.end0 > fit.end1;
    float aa = 0, ab = 0, bb = 0;
    Colour ax{0, 0, 0}, bx{0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (!block.opaque[i]) continue;
        // threeWeights needs no fourth entry, because Assign gives index 3 in that mode only to
        // transparent pixels, skipped above.
        const float w = four ? fourWeights[fit.indices[i]] : threeWeights[fit.indices[i]];
        aa += w * w;
        ab += w * (1 - w);
        bb += (1 - w) * (1 - w);
        ax = ax + w * block.pixels[i];
        bx = bx + (1 - w) * block.pixels[i];
    }
    const float det = aa * bb - ab * ab;
    // The system has no single solution when all opaque pixels share one index, as in a flat
    // block. The caller's end points are then left as they were.
    if (std::fabs(det) < 1e-6f) return false;
    *end0 = (1.0f / det) * (bb * ax - ab * bx);
    *end1 = (1.0f / det) * (aa * bx - ab * ax);
    return true;
}

// The principal axis of the opaque pixels' colours, end points at their extreme projections.
void AxisEndPoints(const ColourBlock& block, Colour* end0, Colour* end1) {
    Colour mean{0, 0, 0};
    int count = 0;
    for (int i = 0; i < 16; ++i)
        if (block.opaque[i]) {
            mean = mean + block.pixels[i];
            ++count;
        }
    // At least one pixel must be opaque, or this divides by zero; WriteColourBlock handles the
    // fully transparent block before calling.
    mean = (1.0f / count) * mean;
    // The six distinct sums of the symmetric covariance matrix. They are not divided by the count,
    // since only the direction of the axis matters.
    float c[6] = {0, 0, 0, 0, 0, 0}; // rr, rg, rb, gg, gb, bb
    for (int i = 0; i < 16; ++i) {
        if (!block.opaque[i]) continue;
        const Colour d = block.pixels[i] - mean;
        c[0] += d.r * d.r, c[1] += d.r * d.g, c[2] += d.r * d.b;
        c[3] += d.g * d.g, c[4] += d.g * d.b, c[5] += d.b * d.b;
    }
    // Power iteration from the covariance row of the widest channel, which (unlike a fixed
    // start such as grey) never stands at right angles to the axis sought.
    const float rows[3][3] = {{c[0], c[1], c[2]}, {c[1], c[3], c[4]}, {c[2], c[4], c[5]}};
    const int widest = c[0] >= c[3] && c[0] >= c[5] ? 0 : c[3] >= c[5] ? 1 : 2;
    Colour axis{rows[widest][0], rows[widest][1], rows[widest][2]};
    // Zero here means that no channel varies. The substitute axis is harmless: the loop stops at
    // once, the projections are 0 and both ends land on the mean.
    if (Dot(axis, axis) == 0) axis = {1, 1, 1};
    // Each multiplication stretches the vector most along the principal axis, so it turns towards
    // that axis. Rescaling to unit length keeps the numbers bounded and makes the projections
    // below true distances.
    for (int iteration = 0; iteration < 8; ++iteration) {
        const Colour next{c[0] * axis.r + c[1] * axis.g + c[2] * axis.b,
                          c[1] * axis.r + c[3] * axis.g + c[4] * axis.b,
                          c[2] * axis.r + c[4] * axis.g + c[5] * axis.b};
        const float length = std::sqrt(Dot(next, next));
        if (length < 1e-6f) break;
        axis = (1.0f / length) * next;
    }
    // The mean projects to 0, so the range starts there and widens both ways. For eight black and
    // eight white pixels it reaches about -220.8 to 220.8, which puts the ends back at 0 and 255
    // in each channel.
    float low = 0, high = 0;
    for (int i = 0; i < 16; ++i) {
        if (!block.opaque[i]) continue;
        const float t = Dot(block.pixels[i] - mean, axis);
        low = std::min(low, t);
        high = std::max(high, t);
    }
    *end0 = mean + high * axis;
    *end1 = mean + low * axis;
}

void WriteColourBlock(const ColourBlock& block, bool threeColour, std::uint8_t out[8]) {
    // The huge starting error lets the first real fit replace it.
    ColourFit best{0, 0, {}, 1e30f};
    if (std::none_of(block.opaque, block.opaque + 16, [](bool o) { return o; })) {
        // Equal end points with three-colour mode give index 3 to all 16 pixels, which decodes as
        // transparent.
        best = Assign(0, 0, true, block);
    } else {
        Colour end0, end1;
        AxisEndPoints(block, &end0, &end1);
        // Alternates between choosing indices for the end points and end points for the indices.
        // Rounding to 565 can make a refitted pair worse than the one before, so the best fit is
        // kept rather than the last.
        for (int iteration = 0; iteration < 3; ++iteration) {
            const ColourFit fit = Assign(Pack565(end0), Pack565(end1), threeColour, block);
            if (fit.error < best.error) best = fit;
            if (fit.error == 0 || !Refit(fit, block, &end0, &end1)) break;
        }
    }
    // Pixel 0 takes the lowest two bits and later pixels follow upwards: indices 1 and 2 for the
    // first two pixels give 1 | 2 << 2 = 9. The bytes are then split out low first, whatever the
    // host's byte order.
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i)
        indices |= static_cast<std::uint32_t>(best.indices[i]) << (2 * i);
    const std::uint8_t bytes[8] = {
        static_cast<std::uint8_t>(best.end0),     static_cast<std::uint8_t>(best.end0 >> 8),
        static_cast<std::uint8_t>(best.end1),     static_cast<std::uint8_t>(best.end1 >> 8),
        static_cast<std::uint8_t>(indices),       static_cast<std::uint8_t>(indices >> 8),
        static_cast<std::uint8_t>(indices >> 16), static_cast<std::uint8_t>(indices >> 24)};
    std::memcpy(out, bytes, 8);
}

void WriteExplicitAlpha(const std::uint8_t alpha[16], std::uint8_t out[8]) {
    for (int i = 0; i < 16; i += 2) {
        // Adding 127 before dividing rounds to the nearest of 16 steps: 128 gives 2047 / 255 = 8.
        // The earlier pixel of each pair goes in the low four bits.
        const int low = (alpha[i] * 15 + 127) / 255, high = (alpha[i + 1] * 15 + 127) / 255;
        out[i / 2] = static_cast<std::uint8_t>(low | high << 4);
    }
}

struct AlphaFit {
    std::uint8_t end0, end1;
    std::uint8_t indices[16];
    int error;
};

// Eight interpolated alphas when end0 > end1, else six plus 0 and 255.
AlphaFit AssignAlpha(std::uint8_t end0, std::uint8_t end1, const std::uint8_t alpha[16]) {
    // Ends 210 and 0 give the steps 180, 150, 120, 90, 60 and 30. Ends 50 and 150, in rising
    // order, give 70, 90, 110 and 130, plus the fixed 0 and 255.
    int palette[8] = {end0, end1};
    if (end0 > end1) {
        for (int k = 1; k < 7; ++k)
            palette[k + 1] = ((7 - k) * end0 + k * end1) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            palette[k + 1] = ((5 - k) * end0 + k * end1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    AlphaFit fit{end0, end1, {}, 0};
    for (int i = 0; i < 16; ++i) {
        // Larger than the greatest possible squared distance, 255 * 255 = 65025, so entry 0 is
        // always accepted first.
        int best = 1 << 20;
        for (int k = 0; k < 8; ++k) {
            const int distance = (alpha[i] - palette[k]) * (alpha[i] - palette[k]);
            if (distance < best) {
                best = distance;
                fit.indices[i] = static_cast<std::uint8_t>(k);
            }
        }
        fit.error += best;
    }
    return fit;
}

// Tries both palette modes and keeps the one with less error. For alphas 0, 100, 110 and 255 the
// eight-step palette holds 109 as the nearest to both middle values, an error of 82, while the
// six-step one with ends 100 and 110 is exact.
void WriteInterpolatedAlpha(const std::uint8_t alpha[16], std::uint8_t out[8]) {
    const auto [low, high] = std::minmax_element(alpha, alpha + 16);
    // The maximum goes first to select eight steps. If all alphas are equal the order selects the
    // other mode, but entry 0 still matches exactly.
    AlphaFit best = AssignAlpha(*high, *low, alpha);
    // The six-alpha mode spans the values strictly between 0 and 255 and keeps those two exact.
    int innerLow = 255, innerHigh = 0;
    for (int i = 0; i < 16; ++i)
        if (alpha[i] != 0 && alpha[i] != 255) {
            innerLow = std::min<int>(innerLow, alpha[i]);
            innerHigh = std::max<int>(innerHigh, alpha[i]);
        }
    // With nothing strictly between 0 and 255 the ends would stay crossed at 255 and 0, which
    // selects the eight-step mode. Setting both to 0 keeps the six-step mode and its fixed 0 and
    // 255.
    if (innerLow > innerHigh) innerLow = innerHigh = 0;
    const AlphaFit six =
        AssignAlpha(static_cast<std::uint8_t>(innerLow), static_cast<std::uint8_t>(innerHigh), alpha);
    if (six.error < best.error) best = six;
    out[0] = best.end0;
    out[1] = best.end1;
    // Sixteen 3-bit indices fill 48 bits, too many for a 32-bit value, and are written as six
    // bytes, lowest first.
    std::uint64_t indices = 0;
    for (int i = 0; i < 16; ++i)
        indices |= static_cast<std::uint64_t>(best.indices[i]) << (3 * i);
    for (int b = 0; b < 6; ++b)
        out[2 + b] = static_cast<std::uint8_t>(indices >> (8 * b));
}

} // namespace

int DxtBlockBytes(DxtKind kind) {
    return kind == DxtKind::kDxt1 ? 8 : 16;
}

// bits must have room for every block, and pitch is the distance in bytes between rows of blocks,
// not rows of pixels. Premultiplying scales the colours only; the stored alpha is unchanged.
void EncodeDxt(const Image& image, DxtKind kind, bool premultiply, std::uint8_t* bits, int pitch) {
    // Rounds up, so a width of 5 takes two blocks.
    const int blocksWide = (image.width + 3) / 4, blocksHigh = (image.height + 3) / 4;
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx) {
            ColourBlock block;
            std::uint8_t alpha[16];
            bool anyTransparent = false;
            for (int i = 0; i < 16; ++i) {
                // Blocks that overhang the picture repeat its last column or row: at width 5 the
                // second block reads x = 4 four times. Small mip levels such as 1 x 1 depend on
                // this.
                const int x = std::min(bx * 4 + i % 4, image.width - 1);
                const int y = std::min(by * 4 + i / 4, image.height - 1);
                const std::uint8_t* p = image.Pixel(x, y);
                const float scale = premultiply ? p[3] / 255.0f : 1.0f;
                block.pixels[i] = {p[0] * scale, p[1] * scale, p[2] * scale};
                alpha[i] = p[3];
                // DXT1 has only one transparent index, so alpha is cut at 128. The other kinds
                // carry alpha in its own block and treat all colours as opaque.
                block.opaque[i] = kind != DxtKind::kDxt1 || p[3] >= 128;
                anyTransparent = anyTransparent || !block.opaque[i];
            }
            std::uint8_t* out = bits + static_cast<std::ptrdiff_t>(by) * pitch + bx * DxtBlockBytes(kind);
            if (kind == DxtKind::kDxt3) WriteExplicitAlpha(alpha, out);
            if (kind == DxtKind::kDxt5) WriteInterpolatedAlpha(alpha, out);
            // One transparent pixel puts the whole DXT1 block in three-colour mode; otherwise four
            // colours are used. In 16-byte blocks the colour half follows the 8 bytes of alpha.
            WriteColourBlock(block, anyTransparent, kind == DxtKind::kDxt1 ? out : out + 8);
        }
}
