// The whole show headless, as the saver runs it: 60 seconds of show time at a fixed frame
// step of a sixtieth of a second with a fixed seed, at 1280 x 720 and at 1920 x 1080.
// Prints the median and 95th-percentile frame time (update and drawing) and the mean time
// of each pass of a drawn frame. The device is made to finish its work at the start of
// every pass, so each pass is charged with its own drawing.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/snapshot/HeadlessShow.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned int kSeed = 7;
constexpr double kShowSeconds = 60.0;

// The pass being drawn and when it began; times per pass summed over the run.
struct PassTimes {
    std::string current;
    Clock::time_point started;
    std::map<std::string, double> total; // ms
    std::vector<std::string> order;
    bool drawing = false;
};

PassTimes passes;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void PassStarted(const char* pass) {
    if (!passes.drawing) return; // the snapshot at a cut draws inside the update
    glFinish();
    const Clock::time_point now = Clock::now();
    if (!passes.current.empty()) passes.total[passes.current] += Ms(now - passes.started);
    passes.current = pass;
    passes.started = now;
    if (std::find(passes.order.begin(), passes.order.end(), pass) == passes.order.end() &&
        passes.current != "end")
        passes.order.push_back(pass);
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

bool Run(UINT width, UINT height) {
    HeadlessShow show;
    if (!show.Open(width, height, kSeed)) {
        std::fprintf(stderr, "scene_bench: no headless OpenGL device\n");
        return false;
    }
    show.App().passStarted = PassStarted;
    passes = PassTimes();
    const long frames = static_cast<long>(kShowSeconds * 1000.0 / HeadlessShow::kFrameMs);
    std::vector<double> frameTimes;
    double updateTotal = 0.0;
    for (long frame = 0; frame < frames; ++frame) {
        const Clock::time_point start = Clock::now();
        show.Update();
        glFinish();
        const Clock::time_point updated = Clock::now();
        passes.drawing = true;
        show.Render();
        PassStarted("end");
        passes.drawing = false;
        passes.current.clear();
        updateTotal += Ms(updated - start);
        frameTimes.push_back(Ms(Clock::now() - start));
    }
    std::printf("%ux%u: %ld frames, frame time median %.2f ms, 95th percentile %.2f ms\n", width, height, frames,
                Percentile(frameTimes, 0.5), Percentile(frameTimes, 0.95));
    std::printf("  %-8s %7.3f ms\n", "update", updateTotal / static_cast<double>(frames));
    for (const std::string& pass : passes.order)
        std::printf("  %-8s %7.3f ms\n", pass.c_str(), passes.total[pass] / static_cast<double>(frames));
    return true;
}

} // namespace

int main() {
    const bool ran = Run(1280, 720) && Run(1920, 1080);
    return ran ? 0 : 1;
}
