// The test program's half of the fake audio library: the calls it reports, in order,
// and results that replace its own, by entry-point name.
#pragma once

#include <map>
#include <string>
#include <vector>

struct FakeBassTrace {
    std::vector<std::string> calls;
    std::map<std::string, long long> results;
    void Reset() {
        calls.clear();
        results.clear();
    }
};

FakeBassTrace& FakeBass();
