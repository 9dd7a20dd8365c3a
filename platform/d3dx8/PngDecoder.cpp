// PNG files through libpng's simplified reading interface, converted to 8-bit RGBA.
#include <png.h>

#include "platform/d3dx8/ImageDecoder.h"

// Decodes a PNG in two stages: the header is read first, so the size is checked before pixel
// memory is allocated, and then the pixels are read into the caller's image.
bool DecodePng(const void* bytes, std::size_t size, Image* out, std::string* error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    if (!ImageSizeAcceptable(png.width, png.height)) {
        *error = "PNG image too large";
        png_image_free(&png);
        return false;
    }
    out->width = static_cast<int>(png.width);
    out->height = static_cast<int>(png.height);
    // Must come before the format is set to RGBA, which has the alpha flag itself.
    out->hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    out->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, out->pixels.data(), 0, nullptr)) {
        *error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}
