// System tests of the device: build/fernmoor on its own Xvfb draws the show's frames into
// its windows, through the gamma ramp of the stored "GmCntrl", with or without the stored
// antialiasing.
#include "SystemProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // The darkest and the brightest channel value in the saver's window once the scene is
    // loaded and a frame of more than one colour shows; {-1, -1} after 20 s without one.
    struct Range {
        int darkest, brightest;
    };
    Range DrawnFrame() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            std::this_thread::sleep_for(50ms);
            if (Log().find("All Data Was Loaded.") == std::string::npos) continue;
            XSync(display, False);
            const Window window = FindSaverWindow(DefaultRootWindow(display));
            XWindowAttributes attributes = {};
            if (!window || !XGetWindowAttributes(display, window, &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XImage* image =
                XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
            if (!image) continue;
            Range range = {255, 0};
            for (int y = 0; y < attributes.height; y += 4)
                for (int x = 0; x < attributes.width; x += 4) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    for (int shift : {16, 8, 0}) {
                        const int channel = static_cast<int>((pixel >> shift) & 0xFF);
                        range.darkest = std::min(range.darkest, channel);
                        range.brightest = std::max(range.brightest, channel);
                    }
                }
            XDestroyImage(image);
            if (range.darkest < range.brightest) return range;
        }
        return {-1, -1};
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

// The ramp maps each channel through the high byte of its 16-bit entries: GmCntrl 150 lifts
// black to 19200 (-> 75), so no channel of a frame is darker; 50 darkens white to 39780
// (-> 155), so none is brighter. The scene itself spans both.
TEST_F(DeviceSystemTest, FramesOfTheShowThroughTheGammaRamp) {
    struct Case {
        const char* mode;
        unsigned gamma; // 0: not stored
        int darkestAtLeast, brightestAtMost;
    };
    const Case cases[] = {
        {"/t", 0, 0, 255},
        {"/t", 150, 74, 255},
        {"/t", 50, 0, 156},
        {"/s", 0, 0, 255},
    };
    for (const Case& c : cases) {
        if (c.gamma)
            StoreSettings({{"GmCntrl", c.gamma}});
        else
            StoreSettings({});
        Start(c.mode);
        const Range seen = DrawnFrame();
        EXPECT_GE(seen.darkest, c.darkestAtLeast) << c.mode << " GmCntrl " << c.gamma;
        EXPECT_LE(seen.brightest, c.brightestAtMost) << c.mode << " GmCntrl " << c.gamma;
        EXPECT_GE(seen.brightest, 0) << c.mode << " GmCntrl " << c.gamma << ": no frame of the show";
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
        EXPECT_GE(DrawnFrame().brightest, 0) << samples << " samples: no frame of the show";
        kill(saver, SIGTERM);
        EXPECT_EQ(WaitExit(saver, 10s), 0);
        saver = -1;
        const std::string log = Log();
        EXPECT_NE(log.find("Create D3D_Device Complete"), std::string::npos) << log;
        EXPECT_EQ(log.find("try use safe mode"), std::string::npos) << samples << " samples\n" << log;
    }
}

} // namespace
