// A decoded picture as the texture loaders use it: rows from top to bottom, four
// bytes per pixel in the order R, G, B, A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    bool hasAlpha = false; // the file carried an alpha channel or transparency
    std::vector<std::uint8_t> pixels;

    std::uint8_t* Pixel(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const std::uint8_t* Pixel(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};
