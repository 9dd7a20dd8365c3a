/*
 * Repacks the pixels as tight RGB triples and passes them to libpng's simplified write interface.
 */
#include "tools/snapshot/PngFile.h"

#include <png.h>

#include <cstdint>

bool WritePng(const std::string& path, UINT width, UINT height, const std::vector<D3DCOLOR>& pixels) {
    if (pixels.size() != static_cast<size_t>(width) * height) return false;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (D3DCOLOR p : pixels) {
        // Each cast keeps the low byte of its shift, so 0x80FF4020 yields FF, 40, 20 and the alpha
        // is dropped.
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows follow one another without padding.
    const int written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return written != 0;
}
