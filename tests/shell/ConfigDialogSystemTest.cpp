// build/fernmoor /c (and with no switch) on a private Xvfb: the dialog appears under its
// caption, real clicks on "Show FPS" and OK store the setting in the settings file, a
// termination cancels the dialog, and a screenshot is kept in the build folder.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/win32/GtkDialogHost.h"
#include "tests/platform/win32/CommandOutput.h"
#include "tests/platform/win32/XvfbServer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCaption = "Fernmoor 3D Screensaver Configuration";

// The centre of a control of template 2003 in the dialog's client area, as the GTK host
// places it: the template's units in pixels of its font.
std::pair<int, int> Centre(int x, int y, int cx, int cy) {
    const DialogPixelRect r = DialogUnitsToPixels(MeasureDialogFont("MS Sans Serif", 8), x, y, cx, cy);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

void Click(const std::string& window, std::pair<int, int> at) {
    const std::string command = "xdotool mousemove --window " + window + " " + std::to_string(at.first) +
                                " " + std::to_string(at.second) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Waits up to ten seconds for the process to end, then kills it.
bool WaitForExit(pid_t pid, int* status) {
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

class ConfigDialogSystem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Ready());
        config = fs::path(FM_BINARY_DIR) / ("config-system-test-" + std::to_string(::getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        int status = 0;
        if (saver > 0) WaitForExit(saver, &status);
        fs::remove_all(config);
    }
    // Starts build/fernmoor with the switch (or none); returns its dialog's window id, or "".
    std::string Start(const char* commandSwitch) {
        saver = fork();
        if (saver == 0) {
            execl(FM_FERNMOOR, FM_FERNMOOR, commandSwitch, static_cast<char*>(nullptr)); // null: no switch
            _exit(127);
        }
        const std::string found =
            CommandOutput(std::string("timeout 20 xdotool search --sync --onlyvisible --name '^") + kCaption +
                       "$' 2>/dev/null");
        return found.substr(0, found.find('\n'));
    }
    // Waits for the program to end; its exit status, or -1 when it did not end by itself.
    int ExitStatus() {
        int status = 0;
        const bool ended = WaitForExit(saver, &status);
        saver = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ExitsCleanly() { return ExitStatus() == 0; }
    std::string Store() const {
        std::ifstream in(config / "fernmoor" / "user.reg");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    XvfbServer server;
    fs::path config;
    pid_t saver = -1;
};

} // namespace

TEST_F(ConfigDialogSystem, ConfigureModeShowsTheDialogAndOkStoresAClick) {
    const std::string window = Start("/c");
    ASSERT_FALSE(window.empty()) << "no window titled \"" << kCaption << "\"";
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it draw before the picture
    const fs::path shot = fs::path(FM_BINARY_DIR) / "fernmoor-c.png";
    EXPECT_EQ(std::system(("import -window root " + shot.string()).c_str()), 0);

    Click(window, Centre(252, 109, 49, 10)); // "Show FPS"
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Click(window, Centre(214, 235, 59, 13)); // "OK"
    ASSERT_TRUE(ExitsCleanly()) << "the dialog did not end on OK";
    const std::string store = Store();
    EXPECT_NE(store.find("\"ShowFPS\"=dword:00000002"), std::string::npos) << store;
    EXPECT_NE(store.find("\"ShowTime\"=dword:00000002"), std::string::npos) << store;
}

TEST_F(ConfigDialogSystem, NoSwitchShowsTheDialogAndATerminationCancelsIt) {
    const std::string window = Start(nullptr);
    ASSERT_FALSE(window.empty()) << "no window titled \"" << kCaption << "\"";
    Click(window, Centre(252, 109, 49, 10)); // "Show FPS", then stopped: nothing is stored
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(saver, SIGTERM);
    ASSERT_TRUE(ExitsCleanly()) << "SIGTERM did not end the dialog";
    EXPECT_EQ(Store().find("ShowFPS"), std::string::npos);
}

// With user.reg a folder nothing can be saved: OK says so in an error box, and once that
// is closed the program ends with status 1.
TEST_F(ConfigDialogSystem, OkThatCannotSaveShowsWhyAndEndsWithStatusOne) {
    fs::create_directories(config / "fernmoor" / "user.reg");
    const std::string window = Start("/c");
    ASSERT_FALSE(window.empty()) << "no window titled \"" << kCaption << "\"";
    Click(window, Centre(214, 235, 59, 13)); // "OK"
    const std::string box =
        CommandOutput("timeout 20 xdotool search --sync --onlyvisible --name '^Error!$' 2>/dev/null");
    ASSERT_FALSE(box.empty()) << "no error box";
    const std::string close = "xdotool windowfocus --sync " + box.substr(0, box.find('\n')) + " key Return";
    EXPECT_EQ(std::system(close.c_str()), 0);
    EXPECT_EQ(ExitStatus(), 1);
    EXPECT_TRUE(fs::is_directory(config / "fernmoor" / "user.reg"));
}
