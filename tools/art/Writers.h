// The file formats the generated media go out in: baseline JPEG (libjpeg-turbo), 24-bit
// BMP files, 32-bit TGA files with alpha, and ICO files of 32-bit images; all but JPEG are
// written byte by byte. Each returns false when the file cannot be written.
#pragma once

#include "tools/art/Image.h"

#include <string>
#include <vector>

namespace art {

bool WriteJpeg(const std::string& path, const Image& image, int quality);
bool WriteBmp(const std::string& path, const Image& image);
// Uncompressed true-colour TGA, 32 bits with 8 alpha bits from Image::alpha, rows from the top.
bool WriteTga(const std::string& path, const Image& image);
// One icon file holding every image (square, at most 256 pixels), alpha from Image::alpha.
bool WriteIco(const std::string& path, const std::vector<Image>& images);

} // namespace art
