// The file formats the generated media go out in: baseline JPEG (libjpeg-turbo), 24-bit
// BMP files and ICO files of 32-bit images, the last two written byte by byte.
#pragma once

#include "tools/mediagen/Image.h"

#include <string>
#include <vector>

bool WriteJpeg(const std::string& path, const Image& image, int quality);
bool WriteBmp(const std::string& path, const Image& image);
// One icon file holding every image (square, at most 256 pixels), alpha from Image::alpha.
bool WriteIco(const std::string& path, const std::vector<Image>& images);
