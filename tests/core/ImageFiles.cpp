/*
 * Turns arrays of RGBA pixels into image files through the stb writers, which are compiled in here
 * as static functions. JPEG and BMP are written with three channels after Rgb has dropped the
 * alpha bytes, while TGA keeps all four.
 */
#include "tests/core/ImageFiles.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

// The pixels without their alpha bytes.
std::vector<std::uint8_t> Rgb(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb;
    // An incomplete pixel at the end is skipped.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return rgb;
}

} // namespace

bool WriteJpegFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
    // The temporary from Rgb lives until the whole call has finished.
    return stbi_write_jpg(path.c_str(), width, height, 3, Rgb(pixels).data(), 100) != 0;
}

bool WriteTgaFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
    // A global switch of the stb writer, which compresses TGA files unless it is 0.
    stbi_write_tga_with_rle = 0;
    return stbi_write_tga(path.c_str(), width, height, 4, pixels.data()) != 0;
}

bool WriteBmpFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels) {
    return stbi_write_bmp(path.c_str(), width, height, 3, Rgb(pixels).data()) != 0;
}
