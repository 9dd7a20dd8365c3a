// TGA and BMP files through stb_image, built here with only those two readers.
#include <cstdint>

#include "platform/d3dx8/ImageDecoder.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// stb_image refuses a wider or taller picture by itself, so the decoder keeps to the same side
// limit as the rest of the image code.
#define STBI_MAX_DIMENSIONS kMaxImageSide
#include <stb/stb_image.h>

bool DecodeTgaOrBmp(const void* bytes, std::size_t size, Image* out, std::string* error) {
    // The length goes to stb_image as an int, so a larger size must be refused before the casts
    // below.
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        *error = "image file too large";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size), &width, &height,
                               &channels)) {
        *error = stbi_failure_reason();
        return false;
    }
    // The size is judged from the header alone, before stb_image allocates and decodes the pixels.
    if (!ImageSizeAcceptable(width, height)) {
        *error = "image too large";
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size),
                                            &width, &height, &channels, 4);
    if (!pixels) {
        *error = stbi_failure_reason();
        return false;
    }
    out->width = width;
    out->height = height;
    // The load converts to four channels, but channels still holds the file's own count: 2 is grey
    // with alpha, 4 is colour with alpha.
    out->hasAlpha = channels == 2 || channels == 4;
    out->pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return true;
}
