#include "platform/win32/Random.h"

#include <cstdint>

namespace crt {

namespace {
std::uint32_t state = 1; // the run-time's seed before any srand
}

void srand(unsigned int seed) {
    state = seed;
}

int rand() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

} // namespace crt
