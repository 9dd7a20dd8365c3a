/*
 * Paints, filters and generates float pictures in memory. Colour and alpha lie in two parallel
 * row-major arrays, so a step that changes one does not by itself change the other. Strokes turn
 * distance into coverage and pass it to Blend, which mixes colour alone, or to Cover, which raises
 * alpha as well. The noise functions and Dither all draw on Hash, so equal coordinates and seeds
 * repeat the same picture. Colours may stray outside 0..1 until ToRgb8 clamps and rounds them, so
 * Dither belongs after the averaging filters and before that conversion.
 */
#include "tools/art/Image.h"

#include <algorithm>
#include <cmath>

namespace art {

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float SmoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Digits fold in from the left and the text is not validated, so it must hold hex digits only.
// Shorthand is not expanded: "#fff" becomes 0x000fff, which is red 0, green 15/255, blue 1.
Rgb Hex(const char* text) {
    unsigned value = 0;
    for (const char* c = text + (*text == '#'); *c; ++c)
        value = value * 16 + static_cast<unsigned>(*c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10);
    return {((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f};
}

Rgb Scale(const Rgb& c, float k) {
    return {c.r * k, c.g * k, c.b * k};
}

Rgb Add(const Rgb& a, const Rgb& b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// Alpha starts at 1, so a transparent card must have its alpha cleared before Cover can leave any
// trace in it.
Image::Image(int w, int h, const Rgb& fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill),
      alpha(static_cast<std::size_t>(w) * h, 1.0f) {}

// Pixels outside the picture are ignored, so shapes may hang over an edge. Coverage is capped at 1
// because Mix would otherwise overshoot the paint colour.
void Image::Blend(int x, int y, const Rgb& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    Rgb& p = At(x, y);
    p = Mix(p, c, std::min(coverage, 1.0f));
}

// Alpha takes the larger value instead of a sum: coverage 0.4 followed by 0.3 leaves 0.4. The
// colour still mixes with whatever the pixel held, even where that was transparent. The range
// check is needed here too, since alpha is indexed directly.
void Image::Cover(int x, int y, const Rgb& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    Blend(x, y, c, coverage);
    float& a = alpha[static_cast<std::size_t>(y) * width + x];
    a = std::max(a, std::min(coverage, 1.0f));
}

void Image::Capsule(float x0, float y0, float x1, float y1, float radius, const Rgb& c, bool cover) {
    const int left = static_cast<int>(std::floor(std::min(x0, x1) - radius - 1));
    const int right = static_cast<int>(std::ceil(std::max(x0, x1) + radius + 1));
    const int top = static_cast<int>(std::floor(std::min(y0, y1) - radius - 1));
    const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + radius + 1));
    const float dx = x1 - x0, dy = y1 - y0;
    // The floor keeps a stroke of zero length from dividing by zero; t is then 0 and the stroke
    // becomes a round dot.
    const float length2 = std::max(dx * dx + dy * dy, 1e-6f);
    for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
        for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
            const float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // Clamping t to the segment is what rounds the ends: beyond an end, distance is taken
            // from the end point itself.
            const float t = std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f);
            const float ex = px - t * dx, ey = py - t * dy;
            const float distance = std::sqrt(ex * ex + ey * ey);
            const float coverage = std::clamp(radius - distance + 0.5f, 0.0f, 1.0f);
            if (cover) Cover(x, y, c, coverage);
            else Blend(x, y, c, coverage);
        }
    }
}

// Draws nine copies shifted by whole image sizes; a copy that lies outside costs little, as
// Capsule clips its bounds to the picture. At width 256, a dot at x = 250 with radius 10 also
// appears at x = -6 and paints the first columns. Alpha stays as it was.
void Image::WrappedCapsule(float x0, float y0, float x1, float y1, float radius, const Rgb& c) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const float ox = static_cast<float>(dx * width), oy = static_cast<float>(dy * height);
            Capsule(x0 + ox, y0 + oy, x1 + ox, y1 + oy, radius, c);
        }
}

// Writes r, g, b row by row without row padding and drops alpha. Clamping comes before the cast,
// which would wrap values outside a byte; 0.5 becomes 127.5 and rounds to 128.
std::vector<std::uint8_t> Image::ToRgb8() const {
    std::vector<std::uint8_t> out;
    out.reserve(pixels.size() * 3);
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (const Rgb& p : pixels) {
        out.push_back(byte(p.r));
        out.push_back(byte(p.g));
        out.push_back(byte(p.b));
    }
    return out;
}

// An alpha equal to the cut becomes opaque. Colours stay, including those of texels that turn
// transparent.
void CutAlpha(Image& image, float cut) {
    for (float& a : image.alpha) a = a >= cut ? 1.0f : 0.0f;
}

void DilateColour(Image& image, float opaque) {
    const int w = image.width, h = image.height;
    // States: 0 has no usable colour yet, 1 has one, 2 waits in a ring. State 2 keeps a texel from
    // being queued twice and from being averaged before its colour is set.
    std::vector<char> known(image.alpha.size());
    std::vector<int> ring;
    for (std::size_t i = 0; i < known.size(); ++i) known[i] = image.alpha[i] >= opaque;
    auto unknownNeighbours = [&](int x, int y, std::vector<int>& out) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const int n = ny * w + nx;
                if (!known[n]) {
                    known[n] = 2; // queued
                    out.push_back(n);
                }
            }
    };
    // Testing for exactly 1 skips texels this very scan has queued; otherwise the first ring would
    // spread on to the right and downwards.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (known[y * w + x] == 1) unknownNeighbours(x, y, ring);
    while (!ring.empty()) {
        // Every texel of the ring takes the mean of its neighbours known before the ring.
        std::vector<Rgb> colours;
        for (int i : ring) {
            Rgb sum;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = i % w + dx, ny = i / w + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || known[ny * w + nx] != 1) continue;
                    sum = Add(sum, image.pixels[ny * w + nx]);
                    ++count;
                }
            colours.push_back(count > 0 ? Scale(sum, 1.0f / static_cast<float>(count)) : Rgb{});
        }
        // Colours are stored only after the whole ring is computed, so the result does not depend
        // on the order of texels within the ring.
        for (std::size_t k = 0; k < ring.size(); ++k) {
            image.pixels[ring[k]] = colours[k];
            known[ring[k]] = 1;
        }
        std::vector<int> next;
        // The next ring grows from texels that are now known, so each of its members has at least
        // one neighbour to average. With no opaque texel at the start, the loop never runs.
        for (int i : ring) unknownNeighbours(i % w, i / w, next);
        ring.swap(next);
    }
}

// One grain value goes to all three channels, so brightness varies but the tint does not shift.
// Results can leave 0..1 slightly. Seeds next to each other share one of their two draws.
void Dither(Image& image, int seed) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // The sum of two uniform draws: a triangular grain that hides the steps evenly.
            const float grain = (Hash(x, y, seed) + Hash(x, y, seed + 1) - 1.0f) / 255.0f;
            Rgb& p = image.At(x, y);
            p = {p.r + grain, p.g + grain, p.b + grain};
        }
}

// Sizes round down, so leftover columns and rows are not read: width 10 by factor 4 gives 2,
// leaving out columns 8 and 9. Colour is averaged without weighting by alpha, so the colour under
// transparent texels counts in full.
Image Downscale(const Image& source, int factor) {
    Image out(source.width / factor, source.height / factor);
    const float k = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            Rgb sum;
            float a = 0;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const int sx = x * factor + i, sy = y * factor + j;
                    sum = Add(sum, source.At(sx, sy));
                    a += source.alpha[static_cast<std::size_t>(sy) * source.width + sx];
                }
            }
            out.At(x, y) = Scale(sum, k);
            out.alpha[static_cast<std::size_t>(y) * out.width + x] = a * k;
        }
    }
    return out;
}

Image Blur(const Image& source, int radius) {
    std::vector<float> weights(2 * radius + 1);
    // The floor keeps sigma above zero: radius 0 then has the single weight 1 and leaves colours
    // as they are.
    const float sigma = std::max(radius / 2.0f, 0.5f);
    float total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += weights[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Weights must sum to 1, or flat areas would change brightness.
    for (float& w : weights)
        w /= total;
    // Runs along one axis at a time, so radius 4 takes 18 reads per pixel instead of 81. Border
    // pixels repeat beyond the edge rather than wrapping round. Each pass builds a new image, so
    // the result has alpha 1 throughout.
    auto pass = [&](const Image& in, int stepX, int stepY) {
        Image out(in.width, in.height);
        for (int y = 0; y < in.height; ++y) {
            for (int x = 0; x < in.width; ++x) {
                Rgb sum;
                for (int i = -radius; i <= radius; ++i) {
                    const int sx = std::clamp(x + i * stepX, 0, in.width - 1);
                    const int sy = std::clamp(y + i * stepY, 0, in.height - 1);
                    sum = Add(sum, Scale(in.At(sx, sy), weights[i + radius]));
                }
                out.At(x, y) = sum;
            }
        }
        return out;
    };
    return pass(pass(source, 1, 0), 0, 1);
}

// Unsigned arithmetic makes negative coordinates and overflow well defined. Only 24 bits are kept
// because a float holds them exactly, which keeps the result below 1. Changing a constant changes
// every picture drawn from this noise.
float Hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u ^
                      static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

float ValueNoise(float x, float y, int seed) {
    // floor, not a plain cast, keeps the fraction in range below zero: x = -0.25 gives cell -1 and
    // fraction 0.75.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

namespace {

// The % operator keeps the sign of i, so -1 with period 8 gives -1 and is lifted to 7. The period
// must be positive.
int Wrap(int i, int period) {
    const int m = i % period;
    return m < 0 ? m + period : m;
}

} // namespace

// Dividing by the summed amplitudes keeps the range of a single octave; four octaves sum to
// 0.9375. At least one octave is needed, or this is 0 / 0. The seed step gives each octave its own
// lattice values.
float Fbm(float x, float y, int seed, int octaves) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x, y, seed + i * 101);
        norm += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

float GradientNoise(float x, float y, int seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    // The dot product of a corner's unit gradient with the offset from that corner.
    const auto corner = [&](int cx, int cy) {
        const float angle = Hash(ix + cx, iy + cy, seed) * 6.2831853f;
        return std::cos(angle) * (fx - cx) + std::sin(angle) * (fy - cy);
    };
    // This curve has zero first and second derivatives at 0 and 1, so cells join without a visible
    // crease.
    const auto fade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const float sx = fade(fx), sy = fade(fy);
    const float bottom = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const float top = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    // 2D gradient noise lies within +-sqrt(1/2).
    return std::clamp(0.5f + 0.70710678f * (bottom + (top - bottom) * sy), 0.0f, 1.0f);
}

float GradientFbm(float x, float y, int seed, int octaves) {
    const float c = 0.79863551f, s = 0.60181502f; // a turn of 37 degrees
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * GradientNoise(x, y, seed + i * 101);
        norm += amplitude;
        // Both turned coordinates come from the old x and y; assigning x first would skew the
        // turn.
        const float turnedX = (c * x - s * y) * 2.03f, turnedY = (s * x + c * y) * 2.03f;
        x = turnedX;
        y = turnedY;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

// Only the lattice indices wrap, while the fractions come from the unwrapped position. With period
// 4, x = 3.5 and x = -0.5 both blend columns 3 and 0 halfway, so the edges meet.
float PeriodicValueNoise(float x, float y, int period, int seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    const int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    const float a = Hash(x0, y0, seed), b = Hash(x1, y0, seed);
    const float c = Hash(x0, y1, seed), d = Hash(x1, y1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float PeriodicFbm(float x, float y, int period, int seed, int octaves) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * PeriodicValueNoise(x, y, period, seed + i * 101);
        norm += amplitude;
        // The factor must be a whole number to match the integer period: a shift of 4 at period 4
        // becomes a shift of 8 at period 8.
        x *= 2;
        y *= 2;
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

CellSample PeriodicCells(float x, float y, int period, int seed) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    CellSample sample;
    sample.nearest = sample.secondNearest = 1e9f;
    for (int j = iy - 1; j <= iy + 1; ++j)
        for (int i = ix - 1; i <= ix + 1; ++i) {
            // The point's offset is hashed from the wrapped cell but added to the unwrapped one,
            // so distances stay true across the seam while the pattern repeats.
            const int wx = Wrap(i, period), wy = Wrap(j, period);
            const float px = static_cast<float>(i) + Hash(wx, wy, seed);
            const float py = static_cast<float>(j) + Hash(wx, wy, seed + 1);
            const float d = std::hypot(x - px, y - py);
            if (d < sample.nearest) {
                // The former nearest must move down before it is overwritten. On a tie the second
                // distance equals the first, so their difference falls to 0 midway between two
                // points.
                sample.secondNearest = sample.nearest;
                sample.nearest = d;
                // Gives a number from 0 to period * period - 1: with period 8, column 7 and row 2
                // make 23.
                sample.cell = wy * period + wx;
            } else if (d < sample.secondNearest) {
                sample.secondNearest = d;
            }
        }
    return sample;
}

} // namespace art
