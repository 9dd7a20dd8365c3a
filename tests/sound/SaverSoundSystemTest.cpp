// The saver itself, build/fernmoor /t on a private Xvfb with "Music" and "SFX" on (the
// defaults), playing into OpenAL Soft's wave-file output: the music and the ambient
// sounds are heard, and the library's temporary file is gone once the saver has ended,
// whether a signal or a closed window ended it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/platform/win32/XvfbServer.h"
#include "tests/sound/AudioFixtures.h"
#include "tests/sound/TempFolder.h"

using ::testing::IsEmpty;

namespace {

constexpr double kWaveBytesPerSecond = 44100.0 * 4.0;

long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Runs build/fernmoor /t in folder with its settings, temporary files and sound output
// kept there.
pid_t StartSaver(const std::string& folder) {
    const std::string conf = folder + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                           "frequency = 44100\n[wave]\nfile = "
                        << folder << "/saver.wav\n";
    mkdir((folder + "/config").c_str(), 0700);
    mkdir((folder + "/tmp").c_str(), 0700);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        execl(FM_BINARY_DIR "/fernmoor", "fernmoor", "/t", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits until the saver has written seconds of sound, or it ended, or a minute passed.
bool WaitForSound(pid_t pid, const std::string& wave, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        if (FileSize(wave) > 44 + static_cast<long>(seconds * kWaveBytesPerSecond)) return true;
        SleepSeconds(0.1);
    }
    return false;
}

// Asks the saver's window to close, as a window manager does.
bool CloseSaverWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned count = 0;
    bool sent = false;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !sent; ++i) {
            XClassHint hint{};
            if (!XGetClassHint(display, children[i], &hint)) continue;
            if ((hint.res_class && std::strcmp(hint.res_class, "Rillmont SS") == 0) ||
                (hint.res_name && std::strcmp(hint.res_name, "Rillmont SS") == 0)) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
                event.xclient.data.l[1] = CurrentTime;
                sent = XSendEvent(display, children[i], False, NoEventMask, &event) != 0;
            }
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return sent;
}

// The saver's end: true when it exited by itself within the time.
bool WaitForExit(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status);
        SleepSeconds(0.1);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

class SaverSound : public ::testing::TestWithParam<int> {};

TEST_P(SaverSound, PlaysMusicAndAmbienceAndLeavesNoTemporaryFile) {
    XvfbServer x;
    ASSERT_TRUE(x.Ready());
    TempFolder folder;
    const std::string wave = folder.Path() + "/saver.wav";
    const pid_t pid = StartSaver(folder.Path());
    ASSERT_GT(pid, 0);
    const bool sounding = WaitForSound(pid, wave, 2.5);
    if (GetParam() == 0) {
        EXPECT_TRUE(CloseSaverWindow());
    } else {
        kill(pid, GetParam());
    }
    EXPECT_TRUE(WaitForExit(pid)) << "the saver did not end by itself";
    ASSERT_TRUE(sounding) << "no sound output appeared";

    WaveCapture capture;
    ASSERT_TRUE(capture.Load(wave));
    const double start = capture.FirstSoundAbove(0.005);
    ASSERT_GE(start, 0.0) << "the output is silent";
    // Music and three ambient loops together: a steady, clearly audible level.
    for (int side = 0; side < 2; ++side) {
        EXPECT_GT(capture.Rms(side, start + 0.5, start + 2.0), 0.02) << side;
        EXPECT_LT(capture.Rms(side, start + 0.5, start + 2.0), 0.5) << side;
    }
    // The music streams on while frames are drawn: no drop-out anywhere.
    double quietest = 1.0;
    for (double t = start + 0.3; t + 0.005 < capture.Seconds() - 0.3; t += 0.0025)
        quietest = std::min(quietest, std::max(capture.Rms(0, t, t + 0.005), capture.Rms(1, t, t + 0.005)));
    EXPECT_GT(quietest, 0.01);
    EXPECT_THAT(FilesIn(folder.Path() + "/tmp"), IsEmpty());
}

// The library's file is deleted as soon as it is loaded, so even a saver killed while it
// plays leaves nothing in the temporary folder.
TEST(SaverSoundKilled, LeavesNoTemporaryFile) {
    XvfbServer x;
    ASSERT_TRUE(x.Ready());
    TempFolder folder;
    const pid_t pid = StartSaver(folder.Path());
    ASSERT_GT(pid, 0);
    const bool sounding = WaitForSound(pid, folder.Path() + "/saver.wav", 0.5);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(sounding) << "no sound output appeared";
    EXPECT_THAT(FilesIn(folder.Path() + "/tmp"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Endings, SaverSound, ::testing::Values(SIGTERM, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "ClosedWindow" : "Sigterm");
                         });

} // namespace
