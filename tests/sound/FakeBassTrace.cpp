/*
 * Records each call the fake library reports, as text, and lets a test replace its result by
 * entry-point name, through one trace object shared by the whole program.
 */
#include "tests/sound/FakeBassTrace.h"

#include <cstring>

FakeBassTrace& FakeBass() {
    static FakeBassTrace trace;
    return trace;
}

extern "C" __attribute__((visibility("default"))) long long FakeBassCall(const char* call, long long result) {
    FakeBass().calls.emplace_back(call);
    const char* paren = std::strchr(call, '(');
    const std::string name(call, paren ? static_cast<std::size_t>(paren - call) : std::strlen(call));
    const auto it = FakeBass().results.find(name);
    // The lookup goes by key, so a stored 0 counts as a replacement too.
    return it == FakeBass().results.end() ? result : it->second;
}
