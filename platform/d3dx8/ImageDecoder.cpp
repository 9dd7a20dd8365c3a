// Chooses the decoder for an image file by its first bytes.
#include "platform/d3dx8/ImageDecoder.h"

#include <cstring>
#include <utility>

namespace {

// Compares the leading bytes with known marks to pick a decoder, lets it fill a local image and
// moves that to the caller only on success, so a failed decode leaves the caller's picture
// untouched.
bool StartsWith(const void* bytes, std::size_t size, const char* mark, std::size_t length) {
    return size >= length && std::memcmp(bytes, mark, length) == 0;
}

} // namespace

bool ImageSizeAcceptable(long long width, long long height) {
    // Both limits matter: 8192 x 8192 passes the side test but exceeds the pixel limit, while 8192
    // x 4096 fits exactly.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

bool DecodeImage(const void* bytes, std::size_t size, Image* out, std::string* error) {
    std::string reason;
    Image image;
    bool decoded = false;
    // Null data with a nonzero size would otherwise reach memcmp.
    if (!bytes || size == 0)
        reason = "no image data";
    else if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3))
        decoded = DecodeJpeg(bytes, size, &image, &reason);
    else if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8))
        decoded = DecodePng(bytes, size, &image, &reason);
    else
        decoded = DecodeTgaOrBmp(bytes, size, &image, &reason);
    if (decoded)
        *out = std::move(image);
    else if (error)
        *error = reason;
    return decoded;
}
