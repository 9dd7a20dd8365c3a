// Reads a whole disk file into a malloc'd block, or writes one from bytes in memory.
#include "core/DataFile.h"

#include <cstdio>

namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The length of an open file, or -1 when it cannot be told or does not fit 32 bits.
long FileLength(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0 || length > 0xFFFFFFFEL) return -1;
    return length;
}

} // namespace

bool ReadDataFile(const char* name, void** block, std::uint32_t* size) {
    *block = nullptr;
    *size = 0;
    if (name == nullptr) return false;
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(name, "rb"));
    if (!file) return false;
    const long length = FileLength(file.get());
    if (length < 0) return false;
    OwnedBlock bytes(static_cast<std::uint8_t*>(std::malloc(length > 0 ? length : 1)));
    if (!bytes) return false;
    if (std::fread(bytes.get(), 1, length, file.get()) != static_cast<std::size_t>(length)) return false;
    *block = bytes.release();
    *size = static_cast<std::uint32_t>(length);
    return true;
}

bool WriteDataFile(const char* name, const void* bytes, std::size_t size) {
    if (name == nullptr) return false;
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(name, "wb"));
    if (!file || std::fwrite(bytes, 1, size, file.get()) != size) return false;
    return std::fclose(file.release()) == 0;
}
