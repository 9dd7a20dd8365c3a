// Writes a picture of ARGB pixels (top row first) as an 8-bit RGB PNG file.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/D3D8Types.h"

// False when the pixels do not fill width x height or the file cannot be written.
bool WritePng(const std::string& path, UINT width, UINT height, const std::vector<D3DCOLOR>& pixels);
