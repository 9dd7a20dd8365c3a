// Writes small JPEG, TGA (uncompressed) and BMP files of RGBA pixels for the texture tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height RGBA bytes, top row first. Each returns true when written.
bool WriteJpegFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);
bool WriteTgaFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);
bool WriteBmpFile(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels);
