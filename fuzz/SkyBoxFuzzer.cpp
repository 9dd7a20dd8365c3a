// libFuzzer target over the sky box's face lists: any bytes, read as the binary list and as
// the text list, give either a whole list of names that fit their records or a refusal that
// leaves the list already held untouched.
#include "landscape/SkyBoxFile.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

void CheckSets(const std::vector<SkyFaceSet>& sets) {
    for (const SkyFaceSet& set : sets)
        for (const TextureRecord& face : set.faces)
            if (std::memchr(face.name, '\0', sizeof face.name) == nullptr || face.folder[0] != '\0' ||
                face.index != -1)
                std::abort();
}

// A refused list must leave the one held before as it was.
void CheckRefusalKeeps(const std::vector<SkyFaceSet>& sets, bool parsed) {
    if (!parsed && (sets.size() != 1 || std::strcmp(sets[0].faces[5].name, "kept") != 0)) std::abort();
}

std::vector<SkyFaceSet> Held() {
    std::vector<SkyFaceSet> sets(1);
    std::strcpy(sets[0].faces[5].name, "kept");
    return sets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<SkyFaceSet> sets = Held();
    const bool parsed = ParseSkyBoxFile(data, static_cast<std::uint32_t>(size), &sets);
    CheckRefusalKeeps(sets, parsed);
    CheckSets(sets);

    std::vector<SkyFaceSet> textSets = Held();
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    CheckRefusalKeeps(textSets, ParseSkyBoxText(text, &textSets));
    CheckSets(textSets);
    return 0;
}
