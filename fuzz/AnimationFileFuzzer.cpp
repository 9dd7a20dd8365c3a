// libFuzzer target over the animation file: the first byte gives the bone count of the
// mesh it belongs to, the rest is the file. Any bytes are read without harm, and an
// accepted file is written back to the same bytes it was read from, less what follows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "show/AnimationFile.h"
#include "tools/modelgen/ModelFileWriters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::int32_t boneCount = data[0] % 24;
    AnimationFile file;
    if (!ParseAnimationFile(data + 1, static_cast<std::uint32_t>(size - 1), boneCount, file)) return 0;
    const std::vector<std::uint8_t> written = WriteAnimationFile(file);
    if (written.size() > size - 1 || std::memcmp(written.data(), data + 1, written.size()) != 0) std::abort();
    return 0;
}
