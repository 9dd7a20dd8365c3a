// The model sheet's picture and its PNG writer (stb_image_write).
#include "tools/modelsheet/SheetImage.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

// Holds a picture as tightly packed RGB bytes, top row first, black until views are pasted in;
// WritePng then saves whatever has been pasted so far.
SheetImage::SheetImage(unsigned width, unsigned height)
    : width_(width), height_(height), rgb_(static_cast<std::size_t>(width) * height * 3) {}

// Whatever runs past the right or bottom edge is cut off. Rows are read with a stride of width, so
// pixels must be packed without padding.
void SheetImage::Paste(const std::vector<D3DCOLOR>& pixels, unsigned width, unsigned height, unsigned left) {
    for (unsigned y = 0; y < height && y < height_; ++y) {
        for (unsigned x = 0; x < width && left + x < width_; ++x) {
            const D3DCOLOR c = pixels[static_cast<std::size_t>(y) * width + x];
            std::uint8_t* out = &rgb_[(static_cast<std::size_t>(y) * width_ + left + x) * 3];
            // Alpha is dropped: 0xFF8A8E90 is stored as 8A, 8E, 90.
            out[0] = static_cast<std::uint8_t>(c >> 16);
            out[1] = static_cast<std::uint8_t>(c >> 8);
            out[2] = static_cast<std::uint8_t>(c);
        }
    }
}

bool SheetImage::WritePng(const std::string& path) const {
    return stbi_write_png(path.c_str(), static_cast<int>(width_), static_cast<int>(height_), 3, rgb_.data(),
                          static_cast<int>(width_ * 3)) != 0;
}
