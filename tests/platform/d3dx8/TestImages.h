// Helpers shared by the image suites: fixture files, the pattern they hold, and a
// reference S3TC block decoder written from the format's definition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/Image.h"

std::vector<std::uint8_t> ReadFixture(const std::string& name);

// The 3 x 2 pattern of the fixtures: colours, and the alphas of the files that have them.
struct Rgba {
    int r, g, b, a;
};
Rgba PatternPixel(int x, int y, bool withAlpha);

Image MakeImage(int width, int height, bool hasAlpha);

// Decodes blocks of DXT1 (kind 1), DXT3 (3) or DXT5 (5) to RGBA; colours come out as
// stored (premultiplied ones stay so).
Image DecodeDxt(const std::uint8_t* bits, int pitch, int kind, int width, int height);
