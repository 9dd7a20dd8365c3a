/*
 * Draws characters as strokes in a unit cell. StrokesOf tries the seven-segment table first and
 * falls back to hand-placed lines, DrawGlyph slants and scales the strokes into the image as
 * capsules, and PaintGlyphTexture renders one character enlarged, shrinks it and adds a glow.
 */
#include "tools/mediagen/Glyphs.h"

#include <cstring>
#include <vector>

using namespace art;

namespace {

// Both ends are fractions of the cell, with y growing downwards. Equal ends make a dot, as in ':'
// and '.'.
struct Stroke {
    float x0, y0, x1, y1;
};

// The seven segments: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr Stroke kSegments[7] = {
    {0.24f, 0.08f, 0.76f, 0.08f}, {0.86f, 0.17f, 0.86f, 0.42f}, {0.86f, 0.58f, 0.86f, 0.83f},
    {0.24f, 0.92f, 0.76f, 0.92f}, {0.14f, 0.58f, 0.14f, 0.83f}, {0.14f, 0.17f, 0.14f, 0.42f},
    {0.24f, 0.50f, 0.76f, 0.50f},
};

// Segments a..g of each seven-segment character.
const char* SegmentsOf(char c) {
    // Null sends StrokesOf to its own strokes. The strings may hold only a to g, since each letter
    // becomes an index into kSegments: "bc" for '1' picks entries 1 and 2.
    switch (c) {
    case '0':
        return "abcdef";
    case '1':
        return "bc";
    case '2':
        return "abged";
    case '3':
        return "abgcd";
    case '4':
        return "fgbc";
    case '5':
        return "afgcd";
    case '6':
        return "afgedc";
    case '7':
        return "abc";
    case '8':
        return "abcdefg";
    case '9':
        return "abcdfg";
    case 'A':
        return "abcefg";
    case 'P':
        return "abefg";
    case 'O':
        return "abcdef";
    case 'L':
        return "fed";
    default:
        return nullptr;
    }
}

std::vector<Stroke> StrokesOf(char c) {
    std::vector<Stroke> strokes;
    if (const char* segments = SegmentsOf(c)) {
        for (const char* s = segments; *s; ++s)
            strokes.push_back(kSegments[*s - 'a']);
        return strokes;
    }
    switch (c) {
    case ':':
        return {{0.5f, 0.3f, 0.5f, 0.3f}, {0.5f, 0.72f, 0.5f, 0.72f}};
    case '.':
        return {{0.5f, 0.9f, 0.5f, 0.9f}};
    case 'I':
        return {{0.5f, 0.1f, 0.5f, 0.9f}};
    case 'M':
        return {kSegments[5],
                kSegments[4],
                kSegments[1],
                kSegments[2],
                {0.2f, 0.12f, 0.5f, 0.48f},
                {0.8f, 0.12f, 0.5f, 0.48f}};
    case 'N':
        return {kSegments[5], kSegments[4], kSegments[1], kSegments[2], {0.2f, 0.14f, 0.8f, 0.86f}};
    case 'G':
        return {kSegments[0], kSegments[5], kSegments[4],
                kSegments[3], kSegments[2], {0.55f, 0.5f, 0.76f, 0.5f}};
    case 'D':
        return {{0.14f, 0.1f, 0.14f, 0.9f},   {0.14f, 0.08f, 0.6f, 0.08f}, {0.6f, 0.08f, 0.86f, 0.32f},
                {0.86f, 0.32f, 0.86f, 0.68f}, {0.86f, 0.68f, 0.6f, 0.92f}, {0.6f, 0.92f, 0.14f, 0.92f}};
    default:
        // Still empty here, so an unknown character, such as a space, draws nothing.
        return strokes;
    }
}

} // namespace

void DrawGlyph(Image& image, char c, float x, float y, float width, float height, float radius,
               const Rgb& colour) {
    constexpr float kSlant = 0.12f;
    // Leans the glyph about its middle: the top of the cell moves right by 0.06 of the width, the
    // bottom left by as much.
    auto px = [&](float u, float v) { return x + (u + (0.5f - v) * kSlant) * width; };
    for (const Stroke& s : StrokesOf(c))
        image.Capsule(px(s.x0, s.y0), y + s.y0 * height, px(s.x1, s.y1), y + s.y1 * height, radius, colour);
}

Image PaintGlyphTexture(char c, int size) {
    constexpr int kSamples = 4;
    const int big = size * kSamples;
    Image sharp(big, big);
    const Rgb white{1, 1, 1};
    // For size 64 the canvas is 256 wide and the stroke radius 14.08, which is 3.52 pixels after
    // shrinking.
    DrawGlyph(sharp, c, big * 0.14f, big * 0.08f, big * 0.72f, big * 0.84f, big * 0.055f, white);
    Image glyph = Downscale(sharp, kSamples);
    // Taken before the loop changes glyph, so the glow comes from the plain strokes. The division
    // is whole: size 64 gives 5, and sizes below 12 give 0.
    const Image glow = Blur(glyph, size / 12);
    for (std::size_t i = 0; i < glyph.pixels.size(); ++i)
        glyph.pixels[i] = Add(glyph.pixels[i], Scale(glow.pixels[i], 0.45f));
    return glyph;
}
