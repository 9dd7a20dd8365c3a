// Image files to RGBA: JPEG through libjpeg-turbo, PNG through libpng, TGA and BMP
// through stb_image. The file kind is told from its first bytes (TGA has no mark, so
// it is what is left). Bad or oversized files fail with a reason; nothing is kept.
#pragma once

#include <cstddef>
#include <string>

#include "platform/d3dx8/Image.h"

// The largest side a decoder accepts, and the largest number of pixels.
constexpr int kMaxImageSide = 8192;
constexpr long long kMaxImagePixels = 32LL * 1024 * 1024;

// Fills out and returns true, or returns false with the reason in error (when given).
bool DecodeImage(const void* bytes, std::size_t size, Image* out, std::string* error = nullptr);

bool DecodeJpeg(const void* bytes, std::size_t size, Image* out, std::string* error);
bool DecodePng(const void* bytes, std::size_t size, Image* out, std::string* error);
bool DecodeTgaOrBmp(const void* bytes, std::size_t size, Image* out, std::string* error);

// True when the dimensions lie within the limits above.
bool ImageSizeAcceptable(long long width, long long height);
