/*
 * Builds the adapter's mode list in two steps: it gathers sizes with refresh rates, from the X
 * server or from a fixed table, then pairs each with two pixel formats, sorts them and drops
 * duplicates. The connection to the X server is open only while the sizes are read. The sort order
 * decides which refresh rate survives, so the sort and the duplicate removal must change together.
 */
#include "platform/d3d8/DisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct Size {
    UINT width, height, refresh;
};

// The modes a headless run offers; the desktop is the last.
constexpr Size kCommonSizes[] = {{640, 480, 60},   {800, 600, 60},  {1024, 768, 60}, {1280, 720, 60},
                                 {1280, 1024, 60}, {1366, 768, 60}, {1600, 900, 60}, {1920, 1080, 60}};

// Writes desktop before asking for the extension, so an empty result still leaves the caller a
// size to offer.
std::vector<Size> ScreenSizes(Display* display, Size* desktop) {
    std::vector<Size> sizes;
    const Window root = DefaultRootWindow(display);
    const int screen = DefaultScreen(display);
    *desktop = {static_cast<UINT>(DisplayWidth(display, screen)),
                static_cast<UINT>(DisplayHeight(display, screen)), 60};
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) return sizes;
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (resources == nullptr) return sizes;
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& m = resources->modes[i];
        const double frame = static_cast<double>(m.hTotal) * m.vTotal;
        // The pixel clock divided by the pixels in a whole frame, blanking included, rounded to
        // nearest: 148500000 / (2200 * 1125) gives 60. A mode with a zero total gets 0 instead of
        // a division by zero.
        const UINT refresh = frame > 0 ? static_cast<UINT>(m.dotClock / frame + 0.5) : 0;
        sizes.push_back({m.width, m.height, refresh});
    }
    XRRFreeScreenResources(resources);
    return sizes;
}

} // namespace

AdapterModes QueryAdapterModes() {
    std::vector<Size> sizes;
    Size desktop = kCommonSizes[std::size(kCommonSizes) - 1];
    const char* name = std::getenv("DISPLAY");
    Display* display = name != nullptr && *name != '\0' ? XOpenDisplay(nullptr) : nullptr;
    if (display != nullptr) {
        sizes = ScreenSizes(display, &desktop);
        XCloseDisplay(display);
        // An X server that lists no modes still offers its current size.
        if (sizes.empty()) sizes.push_back(desktop);
    } else {
        sizes.assign(std::begin(kCommonSizes), std::end(kCommonSizes));
    }
    AdapterModes result;
    for (const Size& s : sizes)
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
            result.modes.push_back({s.width, s.height, s.refresh, format});
    std::sort(result.modes.begin(), result.modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        if (a.Width != b.Width) return a.Width < b.Width;
        if (a.Height != b.Height) return a.Height < b.Height;
        if (a.Format != b.Format) return a.Format < b.Format;
        // Highest rate first, because std::unique keeps the first of each run of equal entries.
        return a.RefreshRate > b.RefreshRate;
    });
    // One entry per size and format, with the highest refresh rate.
    result.modes.erase(std::unique(result.modes.begin(), result.modes.end(),
                                   [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
                                       return a.Width == b.Width && a.Height == b.Height &&
                                              a.Format == b.Format;
                                   }),
                       result.modes.end());
    result.desktop = {desktop.width, desktop.height, desktop.refresh, D3DFMT_X8R8G8B8};
    return result;
}
