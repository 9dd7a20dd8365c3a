// A float RGBA picture for the media generators, with the few drawing helpers they share:
// blending by coverage, capsule strokes with anti-aliased edges, box downscaling, blur, and
// deterministic noise (plain, and periodic for textures that tile).
#pragma once

#include <cstdint>
#include <vector>

namespace art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t);
// 0 at or below e0, 1 at or beyond e1, a smooth Hermite step between (e1 may lie below e0).
float SmoothStep(float e0, float e1, float x);
// Colour from "#rrggbb".
Rgb Hex(const char* text);
Rgb Scale(const Rgb& c, float k);
Rgb Add(const Rgb& a, const Rgb& b);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    std::vector<float> alpha; // coverage, 1 where opaque

    Image(int w, int h, const Rgb& fill = {});
    Rgb& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    void Blend(int x, int y, const Rgb& c, float coverage);
    // Blend, and the pixel's alpha grows to at least the coverage: paint on a transparent card.
    void Cover(int x, int y, const Rgb& c, float coverage);
    // A round-ended stroke from (x0, y0) to (x1, y1) of the given radius, in pixels; with
    // cover, it paints its coverage into the alpha too.
    void Capsule(float x0, float y0, float x1, float y1, float radius, const Rgb& c, bool cover = false);
    // The same stroke on an image that repeats: what leaves one edge comes in at the other.
    void WrappedCapsule(float x0, float y0, float x1, float y1, float radius, const Rgb& c);
    // Every pixel: colour becomes 8-bit sRGB-ish values, clamped.
    std::vector<std::uint8_t> ToRgb8() const;
};

// Alpha-tested cards: every alpha becomes 0 or 1 at the cut, so no half-transparent fringe
// falls under the alpha reference.
void CutAlpha(Image& image, float cut);
// Adds to each channel a deterministic triangular grain of at most one 8-bit step, so that broad,
// gentle gradients come out of the 8-bit writers without visible bands.
void Dither(Image& image, int seed);

// Gives every texel whose alpha is below `opaque` the colour of the nearest texels at or
// above it (growing outwards ring by ring, each ring averaging the neighbours filled before
// it), so filtering and mip levels of an alpha-tested card blend no dark or stray colour in
// at its edges. Alpha is left as it is; an image without such texels is left unchanged.
void DilateColour(Image& image, float opaque);

// Box-filters `source` down by an integer factor.
Image Downscale(const Image& source, int factor);
// A separable Gaussian blur of the given radius (sigma = radius / 2).
Image Blur(const Image& source, int radius);

// Deterministic noise: a hash of integers to [0, 1), and smooth value noise with octaves.
float Hash(int x, int y, int seed);
float ValueNoise(float x, float y, int seed);
float Fbm(float x, float y, int seed, int octaves);
// Gradient noise in [0, 1] (0.5 on the lattice points, quintic blending), free of the
// blocky look value noise shows when it is stretched large; and its octave sum, each octave
// turned against the last so that no lattice direction shows.
float GradientNoise(float x, float y, int seed);
float GradientFbm(float x, float y, int seed, int octaves);
// The same noise on a lattice that wraps every `period` cells in x and y, so a texture that
// samples it over exactly `period` cells repeats without a seam. Each octave doubles both the
// frequency and the period, which keeps every octave periodic over the same span.
float PeriodicValueNoise(float x, float y, int period, int seed);
float PeriodicFbm(float x, float y, int period, int seed, int octaves);

// Cellular noise on a lattice that wraps every `period` cells: one random point per cell;
// nearest and second-nearest are the distances (in cells) to the two closest points, and
// cell a number of the closest one's cell, the same wherever that cell repeats.
struct CellSample {
    float nearest = 0, secondNearest = 0;
    int cell = 0;
};
CellSample PeriodicCells(float x, float y, int period, int seed);

} // namespace art
