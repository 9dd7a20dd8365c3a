// build/fernmoor /t on a private Xvfb with the clock and the frame counter switched on:
// white glyphs appear in the cells the layout gives them, and the log shows the loading
// screen drawn before the first frame.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/win32/Registry.h"
#include "shell/SaverSettings.h"
#include "tests/platform/win32/CommandOutput.h"
#include "tests/platform/win32/XvfbServer.h"

namespace {

namespace fs = std::filesystem;

// One captured window: rgb holds three bytes per pixel, row after row with no padding, which is
// how WhiteIn finds a pixel.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    // Pixels of the rectangle (fractions of the picture) that are white-ish.
    int WhiteIn(float x, float y, float w, float h) const {
        int count = 0;
        // Both ends are cut down to whole pixels and the end is left out: in a picture 480 high, y
        // 0.01 and h 0.07 cover rows 4 to 37. A picture of size 0 gives an empty loop and the
        // count 0.
        for (int py = static_cast<int>(y * height); py < static_cast<int>((y + h) * height); ++py) {
            for (int px = static_cast<int>(x * width); px < static_cast<int>((x + w) * width); ++px) {
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (py * width + px) * 3;
                // A pixel counts when red, green and blue are all above 200, so a strongly
                // coloured background is not taken for a glyph.
                count += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        }
        return count;
    }
};

Picture Capture(const std::string& window, const fs::path& folder) {
    Picture picture;
    // The awk filter leaves two bare numbers, width first because xwininfo lists it first; the
    // reads below depend on that order.
    std::istringstream geometry(
        CommandOutput("xwininfo -id " + window + " | awk '/Width:/{print $2} /Height:/{print $2}'"));
    geometry >> picture.width >> picture.height;
    const fs::path raw = folder / "window.rgb";
    // The RGB: form at depth 8 writes bare bytes without a header, the form WhiteIn indexes. The
    // PNG made next is not read by the test.
    std::system(("import -window " + window + " -depth 8 RGB:" + raw.string()).c_str());
    std::system(("import -window " + window + " " + (folder / "window.png").string()).c_str());
    std::ifstream in(raw, std::ios::binary);
    picture.rgb.assign(std::istreambuf_iterator<char>(in), {});
    return picture;
}

void StoreSwitches(const fs::path& config) {
    // The folder has to be "fernmoor" below the directory that XDG_CONFIG_HOME names later, or the
    // saver would start without these switches.
    registry::SetFolder((config / "fernmoor").c_str());
    SaverSettings settings = DefaultSaverSettings;
    settings.ShowFPS = 1;
    settings.ShowTime = 1;
    settings.DigClock_24H = 1;
    ASSERT_TRUE(WriteSaverSettings(settings));
    registry::SetFolder(nullptr);
}

} // namespace

TEST(OverlaySystem, TestModeDrawsTheClockAndTheFrameCounter) {
    XvfbServer server;
    ASSERT_TRUE(server.Ready());
    const fs::path folder = fs::path(FM_BINARY_DIR) / "overlay-system-test";
    // Clears what an earlier run left, so the log read at the end belongs to this run.
    fs::remove_all(folder);
    fs::create_directories(folder / "config");
    StoreSwitches(folder / "config");
    // Both variables are set before the fork so that the child inherits them.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("FERNMOOR_LOG", folder.c_str(), 1);

    const pid_t saver = fork();
    if (saver == 0) {
        execl(FM_FERNMOOR, FM_FERNMOOR, "/t", static_cast<char*>(nullptr));
        // Reached when execl fails; _exit ends the child without running the test program's own
        // exit handlers.
        _exit(127);
    }
    ASSERT_GT(saver, 0);
    const std::string found =
        CommandOutput("timeout 30 xdotool search --sync --onlyvisible --name '^Rillmont SS$' 2>/dev/null");
    const std::string window = found.substr(0, found.find('\n'));
    bool shown = false;
    Picture picture;
    // The frame counter shows after its first one-second tick; give the run a few.
    for (int attempt = 0; !window.empty() && attempt < 20 && !shown; ++attempt) {
        // Up to 20 tries, each after half a second, give the counter at least ten seconds to
        // appear. The last picture taken also serves the clock checks below.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        picture = Capture(window, folder);
        shown = picture.WhiteIn(0.01f, 0.01f, 0.04f, 0.07f) > 5;
    }
    // The saver is stopped and reaped before the assertions, so a failed one cannot leave it
    // running.
    kill(saver, SIGTERM);
    int status = 0;
    waitpid(saver, &status, 0);
    unsetenv("FERNMOOR_LOG");
    ASSERT_FALSE(window.empty()) << "no test window";
    ASSERT_GT(picture.width, 0);

    // The layout of LandscapeApp: glyph width 0.047, spacing 0.79, height 0.06375; the clock
    // at (0.69, 0.92), the counter at (0.01, 0.01). Each cell holds white.
    const float cell = 0.047f * 0.79f;
    EXPECT_TRUE(shown) << "no frame counter glyph";
    for (int n = 0; n < 8; ++n)
        EXPECT_GT(picture.WhiteIn(0.69f + n * cell, 0.92f, 0.047f, 0.06375f), 3) << n;

    std::ifstream in(folder / "Saver_Log.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    const auto drawn = log.find("Draw Loading Screen complete.");
    const auto digits = log.find("Load Digit textures complete");
    const auto loaded = log.find("All Data Was Loaded.");
    ASSERT_NE(drawn, std::string::npos) << log;
    // If the loading line is missing, find gives npos, the largest value, and this comparison
    // fails as well.
    EXPECT_LT(log.find("Load Loading Texture complete."), drawn);
    EXPECT_LT(drawn, digits);
    EXPECT_LT(digits, loaded);
}
