// Little-endian bytes for the model file writers, and writing them to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ByteWriter {
public:
    void I32(std::int32_t value) { Raw(&value, sizeof value); }
    void U16(std::uint16_t value) { Raw(&value, sizeof value); }
    void F32(float value) { Raw(&value, sizeof value); }
    // The text and its NUL.
    void Name(const char* text);
    void Raw(const void* data, std::size_t count);

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// False when the file cannot be written whole.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
