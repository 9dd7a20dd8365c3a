// A bounds-checked little-endian reader over a file's bytes in memory, for the model
// loaders. Every read either takes its bytes or fails and marks the reader failed; a
// failed reader reads nothing more. Counts are checked against the bytes left before
// anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteReader {
public:
    ByteReader(const void* data, std::uint32_t size);

    bool ReadBytes(void* out, std::uint32_t count);
    bool ReadI32(std::int32_t& out);
    bool ReadU16(std::uint16_t& out);
    bool ReadF32(float& out);
    // An i32 count of records of at least recordSize bytes each, capped at limit: refused
    // when negative or when the capped count of records cannot fit in the bytes left.
    bool ReadCount(std::int32_t& out, std::uint64_t recordSize, std::int32_t limit = INT32_MAX);
    // A NUL-terminated name that ends inside the bytes and fits capacity with its NUL.
    bool ReadName(char* out, std::size_t capacity);
    bool Skip(std::uint32_t count);
    // Marks the reader failed, for a value that reads well but makes no sense.
    bool Fail();

    bool Ok() const { return ok_; }
    std::uint32_t Remaining() const { return size_ - offset_; }

private:
    const std::uint8_t* data_;
    std::uint32_t size_;
    std::uint32_t offset_ = 0;
    bool ok_ = true;
};

// Reads a whole disk file into a new malloc'd block; false (with a null block) when it
// cannot be opened or read.
bool ReadDiskFile(const char* name, void** block, std::uint32_t* size);
