// snapshot: pictures of the show at chosen show times, rendered headless by the saver's own
// scene code with a fixed random seed and a fixed frame step.
//
//     snapshot --size 1280x720 --seed N --at 5,20,60 -o DIR [--view EX,EY,EZ,TX,TY,TZ]
//
// writes DIR/<seconds>s.png for each time asked for. --view draws those frames from the
// eye EX,EY,EZ towards TX,TY,TZ (world units) instead of the show's camera; the show
// itself runs on as before. Frames between the times asked for are updated, and only the
// one before each picture is drawn too, so the picture follows a drawn frame as in the saver.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/snapshot/HeadlessShow.h"
#include "tools/snapshot/PngFile.h"

namespace {

struct Options {
    UINT width = 1280, height = 720;
    unsigned int seed = 1;
    std::vector<double> times;
    std::string folder;
    std::optional<std::pair<D3DXVECTOR3, D3DXVECTOR3>> view;
};

int Usage() {
    std::fprintf(stderr, "usage: snapshot --size WxH --seed N --at S1,S2,... -o DIR [--view EX,EY,EZ,TX,TY,TZ]\n");
    return 2;
}

// The numbers of a comma-separated list; false on anything else.
bool Numbers(const std::string& text, std::vector<double>* numbers) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const double value = std::strtod(item.c_str(), &end);
        if (item.empty() || *end != '\0') return false;
        numbers->push_back(value);
    }
    return !numbers->empty();
}

bool ParseSize(const std::string& text, Options* options) {
    unsigned w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || x != 'x') return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    options->width = w;
    options->height = h;
    return true;
}

bool ParseOption(const std::string& name, const std::string& value, Options* options) {
    if (name == "--size") return ParseSize(value, options);
    if (name == "--seed") {
        char* end = nullptr;
        options->seed = static_cast<unsigned int>(std::strtoul(value.c_str(), &end, 10));
        return !value.empty() && *end == '\0';
    }
    if (name == "--at") {
        if (!Numbers(value, &options->times)) return false;
        return std::all_of(options->times.begin(), options->times.end(), [](double t) { return t >= 0; });
    }
    if (name == "-o") {
        options->folder = value;
        return !value.empty();
    }
    if (name == "--view") {
        std::vector<double> v;
        if (!Numbers(value, &v) || v.size() != 6) return false;
        const auto f = [&v](int i) { return static_cast<float>(v[i]); };
        options->view.emplace(D3DXVECTOR3(f(0), f(1), f(2)), D3DXVECTOR3(f(3), f(4), f(5)));
        return true;
    }
    return false;
}

std::string FileName(double seconds) {
    std::ostringstream name;
    name << seconds << "s.png";
    return name.str();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!ParseOption(argv[i], argv[i + 1], &options)) return Usage();
    if (argc % 2 == 0 || options.times.empty() || options.folder.empty()) return Usage();
    std::sort(options.times.begin(), options.times.end());
    std::error_code error;
    std::filesystem::create_directories(options.folder, error);

    HeadlessShow show;
    if (!show.Open(options.width, options.height, options.seed)) {
        std::fprintf(stderr, "snapshot: no headless OpenGL device\n");
        return 1;
    }
    long frame = 0;
    for (double seconds : options.times) {
        const long wanted = static_cast<long>(seconds * 1000.0 / HeadlessShow::kFrameMs + 0.5);
        for (; frame + 1 < wanted; ++frame) show.Update();
        show.Render();
        show.Update();
        ++frame;
        if (options.view) show.LookFrom(options.view->first, options.view->second);
        show.Render();
        const std::string path = (std::filesystem::path(options.folder) / FileName(seconds)).string();
        if (!WritePng(path, show.Width(), show.Height(), show.Pixels())) {
            std::fprintf(stderr, "snapshot: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
