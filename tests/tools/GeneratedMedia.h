// The media the generators wrote below the build's gen/media/453 folder, as the media
// tests read them: a file's bytes, and a picture decoded by the saver's own decoder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3dx8/ImageDecoder.h"

inline const std::string kMedia = std::string(FM_BINARY_DIR) + "/gen/media/453/";

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The picture of an entry ("Texture/corona.tga"), or an empty one with a failure.
inline Image Decode(const std::string& entry) {
    const std::vector<std::uint8_t> bytes = ReadFile(kMedia + entry);
    Image image;
    std::string error;
    EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), &image, &error)) << entry << ": " << error;
    return image;
}
