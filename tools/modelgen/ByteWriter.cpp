// The model file writers' byte buffer.
#include "tools/modelgen/ByteWriter.h"

#include <cstdio>
#include <cstring>

// Collects bytes in memory in the order they are added, so a model file goes to disk in a single
// write.
void ByteWriter::Name(const char* text) {
    Raw(text, std::strlen(text) + 1);
}

void ByteWriter::Raw(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closes even after a short write; buffered data may only reach the disk here, so a failed
    // close counts too.
    return std::fclose(file) == 0 && written;
}
