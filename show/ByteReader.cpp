// The model loaders' bounds-checked reader and their disk-file path.
#include "show/ByteReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads go through ReadBytes or make their own check against Remaining(), and offset_ moves only
// after the check passes, so it never exceeds size_ and the unsigned subtraction in Remaining()
// cannot wrap. Nothing sets ok_ back to true, so one failure stops all later reads. The reader
// borrows the bytes, which must outlive it; ReadDiskFile works apart from it and hands its caller
// a block to free.
ByteReader::ByteReader(const void* data, std::uint32_t size)
    : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}

bool ByteReader::ReadBytes(void* out, std::uint32_t count) {
    if (!ok_ || count > Remaining()) return Fail();
    // A null data pointer has size 0, and memcpy must not be given null even for no bytes.
    if (count > 0) std::memcpy(out, data_ + offset_, count);
    offset_ += count;
    return true;
}

bool ByteReader::ReadI32(std::int32_t& out) {
    out = 0;
    return ReadBytes(&out, sizeof out);
}

bool ByteReader::ReadU16(std::uint16_t& out) {
    out = 0;
    return ReadBytes(&out, sizeof out);
}

bool ByteReader::ReadF32(float& out) {
    out = 0;
    return ReadBytes(&out, sizeof out);
}

bool ByteReader::ReadCount(std::int32_t& out, std::uint64_t recordSize, std::int32_t limit) {
    if (!ReadI32(out)) return false;
    if (out < 0) {
        out = 0;
        return Fail();
    }
    // Capping comes first: 80 records of 10 bytes with limit 50 need 500 bytes, not 800. Records
    // past the cap stay unread.
    if (out > limit) out = limit;
    if (static_cast<std::uint64_t>(out) * recordSize > Remaining()) {
        out = 0;
        return Fail();
    }
    return true;
}

bool ByteReader::ReadName(char* out, std::size_t capacity) {
    out[0] = '\0';
    if (!ok_) return false;
    const void* end = std::memchr(data_ + offset_, '\0', Remaining());
    if (!end) return Fail();
    const std::size_t length = static_cast<const std::uint8_t*>(end) - (data_ + offset_);
    // The NUL needs a place too: capacity 8 takes at most 7 characters.
    if (length >= capacity) return Fail();
    std::memcpy(out, data_ + offset_, length + 1);
    offset_ += static_cast<std::uint32_t>(length + 1);
    return true;
}

bool ByteReader::Skip(std::uint32_t count) {
    if (!ok_ || count > Remaining()) return Fail();
    offset_ += count;
    return true;
}

bool ByteReader::Fail() {
    ok_ = false;
    return false;
}

bool ReadDiskFile(const char* name, void** block, std::uint32_t* size) {
    *block = nullptr;
    *size = 0;
    std::FILE* file = name ? std::fopen(name, "rb") : nullptr;
    if (!file) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && length <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
    // malloc(0) may return null, which would pass for failure, so an empty file gets one byte and
    // succeeds with size 0.
    void* bytes = ok ? std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1) : nullptr;
    ok = bytes && std::fread(bytes, 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length);
    std::fclose(file);
    if (!ok) {
        std::free(bytes);
        return false;
    }
    *block = bytes;
    *size = static_cast<std::uint32_t>(length);
    return true;
}
