// libFuzzer target over the archive walk and the decoder. The input is read twice:
// as an archive in memory, whose listed entries (the first few) are extracted by
// name; and as the packed data of a solid pair of entries in an archive made around
// it, so that mutations reach the decoder without first passing the headers. Any
// result is fine; a crash, overrun, leak or hang is not.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/MediaArchive.h"

namespace {

constexpr int kMaxEntries = 6;

void ExtractChecked(const char* name, MemoryFile* file, const char* password) {
    void* data = nullptr;
    std::uint32_t size = 0;
    const int result = ExtractFromArchive(&data, &size, name, file, password);
    if (result != 1 && (data != nullptr || size != 0)) std::abort(); // a failure must leave nothing
    if (result == 1 && size > 0) {
        volatile std::uint8_t sink =
            static_cast<std::uint8_t*>(data)[size - 1]; // the buffer holds size bytes
        (void)sink;
    }
    std::free(data);
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutEntry(std::vector<std::uint8_t>& out, char name, std::uint16_t flags, const std::uint8_t* packed,
              std::uint32_t packedSize, std::uint32_t unpackedSize) {
    Put(out, 0, 2);
    Put(out, 0x74, 1);
    Put(out, 0x8000u | flags, 2);
    Put(out, 33, 2);
    Put(out, packedSize, 4);
    Put(out, unpackedSize, 4);
    out.insert(out.end(), 1 + 4 + 4, 0); // host, CRC, time
    Put(out, 20, 1);
    Put(out, 0x33, 1);
    Put(out, 1, 2);
    Put(out, 0x20, 4);
    out.push_back(static_cast<std::uint8_t>(name));
    out.insert(out.end(), packed, packed + packedSize);
}

// Bytes 0-1 give the first entry's unpacked size, byte 2 where its packed data end;
// the rest of the input is the packed data of the two entries.
void DecodeAsPackedData(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    const std::uint32_t unpacked = 1 + (data[0] | data[1] << 8);
    const std::uint32_t packedSize = static_cast<std::uint32_t>(size - 3);
    const std::uint32_t split = packedSize * data[2] / 255;
    std::vector<std::uint8_t> archive = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Put(archive, 0, 2);
    Put(archive, 0x73, 1);
    Put(archive, 0x08, 2); // solid
    Put(archive, 13, 2);
    Put(archive, 0, 6);
    PutEntry(archive, 'a', 0, data + 3, split, unpacked);
    PutEntry(archive, 'b', 0x10, data + 3 + split, packedSize - split, unpacked);
    MemoryFile file{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
    ExtractChecked("b", &file, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    MemoryFile file{data, static_cast<std::uint32_t>(size), 0};
    ArchiveEntry* list = nullptr;
    ListArchive(&file, &list);
    int n = 0;
    for (const ArchiveEntry* e = list; e && n < kMaxEntries; e = e->next, ++n)
        ExtractChecked(e->name, &file, "password");
    FreeArchiveList(list);
    ExtractChecked("Data/Land.eld", &file, nullptr);
    DecodeAsPackedData(data, size);
    return 0;
}
