// Parsing of the sky box's face lists, binary and text; see SkyBoxFile.h.
#include "landscape/SkyBoxFile.h"

#include <cstring>
#include <string>

namespace {

void SetName(TextureRecord& record, const char* name, std::size_t length) {
    std::memcpy(record.name, name, length);
    record.name[length] = '\0';
}

// Reads one NUL-terminated name at *offset into record; false when it does not fit.
bool ReadName(const char* bytes, std::uint32_t size, std::uint32_t* offset, TextureRecord& record) {
    const void* end = std::memchr(bytes + *offset, '\0', size - *offset);
    if (!end) return false;
    const std::size_t length = static_cast<const char*>(end) - (bytes + *offset);
    if (length > kSkyNameLimit) return false;
    SetName(record, bytes + *offset, length);
    *offset += static_cast<std::uint32_t>(length + 1);
    return true;
}

} // namespace

bool ParseSkyBoxFile(const void* data, std::uint32_t size, std::vector<SkyFaceSet>* sets) {
    if (!data || size < 4) return false;
    const char* bytes = static_cast<const char*>(data);
    std::int32_t count = 0;
    std::memcpy(&count, bytes, 4);
    // Every name takes at least its NUL, so a set takes at least six bytes.
    if (count < 0 || static_cast<std::uint32_t>(count) > (size - 4) / kSkyFaces) return false;
    std::vector<SkyFaceSet> parsed(static_cast<std::size_t>(count));
    std::uint32_t offset = 4;
    for (SkyFaceSet& set : parsed)
        for (TextureRecord& face : set.faces)
            if (!ReadName(bytes, size, &offset, face)) return false;
    *sets = std::move(parsed);
    return true;
}

bool ParseSkyBoxText(std::istream& text, std::vector<SkyFaceSet>* sets) {
    std::int64_t count = 0;
    if (!(text >> count) || count < 0) return false;
    std::vector<SkyFaceSet> parsed;
    std::string name;
    // Grows one set at a time, so a count larger than the text gives out before any large allocation.
    for (std::int64_t i = 0; i < count; ++i) {
        SkyFaceSet set;
        for (TextureRecord& face : set.faces) {
            if (!(text >> name) || name.size() > kSkyNameLimit) return false;
            SetName(face, name.c_str(), name.size());
        }
        parsed.push_back(set);
    }
    *sets = std::move(parsed);
    return true;
}
