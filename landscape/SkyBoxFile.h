// The sky box's list of face textures: a little-endian int32 count of face sets, then
// per set six NUL-terminated archive paths, face 0 first; and the same list as text
// (the count, then six names per set, separated by white space). Both parsers check
// every count and name against what they were given and take the whole list or nothing.
#pragma once

#include <cstdint>
#include <istream>
#include <vector>

#include "core/Records.h"

constexpr int kSkyFaces = 6;
// The longest name a TextureRecord holds with its terminating NUL.
constexpr std::uint32_t kSkyNameLimit = sizeof(TextureRecord::name) - 1;

// Six faces in the order +z, -z, -x, +x, top, bottom; each record keeps the whole archive
// path as its name, an empty folder and index -1 until its texture is loaded.
struct SkyFaceSet {
    TextureRecord faces[kSkyFaces];
};

// The sets the bytes hold; false, with *sets untouched, for a negative count, a count the
// bytes cannot hold, a name without its NUL or a name longer than kSkyNameLimit.
bool ParseSkyBoxFile(const void* data, std::uint32_t size, std::vector<SkyFaceSet>* sets);
// The same list read as tokens; false, with *sets untouched, for a missing or negative
// count, too few names or a name longer than kSkyNameLimit.
bool ParseSkyBoxText(std::istream& text, std::vector<SkyFaceSet>* sets);
