// The picture modelsheet writes: views pasted side by side, written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/D3D8Types.h"

class SheetImage {
public:
    SheetImage(unsigned width, unsigned height);
    // Device pixels (ARGB, top row first) of a width x height view at column left.
    void Paste(const std::vector<D3DCOLOR>& pixels, unsigned width, unsigned height, unsigned left);
    bool WritePng(const std::string& path) const;

private:
    unsigned width_, height_;
    std::vector<std::uint8_t> rgb_;
};
