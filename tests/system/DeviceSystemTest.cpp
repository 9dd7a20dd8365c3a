// System tests of the device: build/fernmoor on its own Xvfb draws frames of its cleared
// colour into its windows, through the gamma ramp of the stored "GmCntrl", with or without
// the stored antialiasing.
#include "SystemProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) come after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

struct Rgb {
    int r, g, b;
};

class DeviceSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("fernmoor-device-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "fernmoor");
        START_XVFB_OR_STOP(xvfb);
        display = XOpenDisplay(xvfb.name.c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (saver > 0) {
            kill(saver, SIGKILL);
            waitpid(saver, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
        std::filesystem::remove_all(folder);
    }

    // The settings the saver finds, as the configuration dialog would have stored them; the
    // music and the effects are off, since these tests look at the picture only.
    void StoreSettings(const std::vector<std::pair<const char*, unsigned>>& values) {
        std::ofstream store(folder / "fernmoor" / "user.reg");
        store << "Windows Registry Editor Version 5.00\n\n"
                 "[HKEY_CURRENT_USER\\Software\\KESTREL Studio\\Fernmoor 3D Screensaver]\n"
                 "\"Music\"=dword:00000001\n\"SFX\"=dword:00000001\n";
        for (const auto& [name, value] : values) {
            char line[96];
            std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, value);
            store << line;
        }
    }

    void Start(const char* mode) {
        saver = Spawn({FM_BINARY_DIR "/fernmoor", mode},
                      {"DISPLAY=" + xvfb.name, "XDG_CONFIG_HOME=" + folder.string(),
                       "FERNMOOR_LOG=" + folder.string()});
        ASSERT_GT(saver, 0);
    }

    Window FindSaverWindow(Window window) {
        Window root, parent, *children = nullptr, found = 0;
        unsigned int count = 0;
        XClassHint hint = {};
        if (XGetClassHint(display, window, &hint)) {
            if (hint.res_class && std::strcmp(hint.res_class, "Rillmont SS") == 0) found = window;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (!found && XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i)
                found = FindSaverWindow(children[i]);
        }
        if (children) XFree(children);
        return found;
    }

    // The colour at (x, y) of the saver's window once frames with the expected colour show,
    // or the last one seen after 10 s.
    Rgb PixelOnceDrawn(int x, int y, Rgb expected) {
        Rgb seen = {-1, -1, -1};
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::this_thread::sleep_for(50ms);
            XSync(display, False);
            const Window window = FindSaverWindow(DefaultRootWindow(display));
            XWindowAttributes attributes = {};
            if (!window || !XGetWindowAttributes(display, window, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
            if (!image) continue;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            seen = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                    static_cast<int>(pixel & 0xFF)};
            if (Near(seen, expected)) break;
        }
        return seen;
    }

    static bool Near(Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    }

    std::string Log() const {
        std::ifstream file(folder / "Saver_Log.txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    XvfbServer xvfb;
    Display* display = nullptr;
    std::filesystem::path folder;
    pid_t saver = -1;
};

// The base frame clears to 0xFF0000FF; the ramp maps each channel (the high byte of its 16-bit
// entries): GmCntrl 100 gives entries 256 i (blue 65280 -> 255), 150 lifts black to 19200
// (-> 75), 50 darkens blue to 39780 (-> 155).
TEST_F(DeviceSystemTest, FramesOfTheClearedColourThroughTheGammaRamp) {
    struct Case {
        const char* mode;
        unsigned gamma; // 0: not stored
        int x, y;
        Rgb expected;
    };
    const Case cases[] = {
        {"/t", 0, 300, 200, {0, 0, 255}},
        {"/t", 150, 300, 200, {75, 75, 255}},
        {"/t", 50, 300, 200, {0, 0, 155}},
        {"/s", 0, 512, 384, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        if (c.gamma)
            StoreSettings({{"GmCntrl", c.gamma}});
        else
            StoreSettings({});
        Start(c.mode);
        const Rgb seen = PixelOnceDrawn(c.x, c.y, c.expected);
        EXPECT_TRUE(Near(seen, c.expected))
            << c.mode << " GmCntrl " << c.gamma << ": " << seen.r << ", " << seen.g << ", " << seen.b;
        kill(saver, SIGTERM);
        EXPECT_EQ(WaitExit(saver, 10s), 0) << c.mode;
        saver = -1;
        EXPECT_NE(Log().find("Create D3D_Device Complete\nInit D3D_Device Complete\n"), std::string::npos)
            << Log();
    }
}

// A stored multisample type is used when the device offers it and otherwise left out; either
// way the saver draws its frames on the first device it asks for.
TEST_F(DeviceSystemTest, AntialiasingIsTakenOrLeftOut) {
    for (unsigned samples : {2u, 4u, 3u, 16u}) {
        StoreSettings({{"FSAA", samples}, {"UseDesktopSettings", 1}});
        Start("/t");
        const Rgb seen = PixelOnceDrawn(300, 200, {0, 0, 255});
        EXPECT_TRUE(Near(seen, {0, 0, 255}))
            << samples << " samples: " << seen.r << ", " << seen.g << ", " << seen.b;
        kill(saver, SIGTERM);
        EXPECT_EQ(WaitExit(saver, 10s), 0);
        saver = -1;
        const std::string log = Log();
        EXPECT_NE(log.find("Create D3D_Device Complete"), std::string::npos) << log;
        EXPECT_EQ(log.find("try use safe mode"), std::string::npos) << samples << " samples\n" << log;
    }
}

} // namespace
