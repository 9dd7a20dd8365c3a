// libFuzzer target over the object map's file: any bytes are read without harm, never more
// models or instances than the tables hold, and what was read writes back to a file that
// reads and writes the same again; the text form writes from anything read.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "show/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    MapFile map;
    if (!ParseMapFile(data, static_cast<std::uint32_t>(size), &map)) return 0;
    if (map.models.size() > MapFile::kMaxModels || map.instances.size() > MapFile::kMaxInstances) std::abort();
    for (const ObjectInstance& i : map.instances)
        if (i.modelSlot < 0 || static_cast<std::size_t>(i.modelSlot) >= map.models.size()) std::abort();
    const std::vector<std::uint8_t> written = MapFileBytes(map.models, map.instances);
    MapFile again;
    if (!ParseMapFile(written.data(), static_cast<std::uint32_t>(written.size()), &again)) std::abort();
    if (MapFileBytes(again.models, again.instances) != written) std::abort();
    std::ostringstream text;
    WriteMapText(text, map.models, map.instances);
    return 0;
}
