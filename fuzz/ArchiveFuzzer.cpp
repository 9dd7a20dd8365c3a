// libFuzzer target over the archive walk and the decoder: the input is an archive in
// memory. Every entry listed (the first few) is extracted by name, with a password for
// the encrypted ones; any result is fine, a crash, overrun, leak or hang is not.
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    MemoryFile file{data, static_cast<std::uint32_t>(size), 0};
    ArchiveEntry* list = nullptr;
    ListArchive(&file, &list);
    int n = 0;
    for (const ArchiveEntry* e = list; e && n < kMaxEntries; e = e->next, ++n) {
        ExtractChecked(e->name, &file, "password");
    }
    FreeArchiveList(list);
    ExtractChecked("Data/Land.eld", &file, nullptr);
    return 0;
}
