// Whole data files on disk: read for the loaders that take a disk file when they are
// given no archive block, written for the savers; and the owner that frees such
// malloc'd blocks at scope end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
// A malloc'd block (from ExtractFromArchive or ReadDataFile), freed when it goes.
using OwnedBlock = std::unique_ptr<std::uint8_t, FreeBlock>;

// true with *block (malloc'd, at least one byte, for the caller to free) and *size the
// file's length; false with a null block and size 0 when the file cannot be opened or
// read, or is 4 GiB or longer.
bool ReadDataFile(const char* name, void** block, std::uint32_t* size);

// Replaces the file name with size bytes; false when it cannot be written whole.
bool WriteDataFile(const char* name, const void* bytes, std::size_t size);
