// System tests: build/fernmoor started for real on its own Xvfb, looked at and driven
// through the X server (XTEST input through xdotool), ended by input, closing or signals.
#include "SystemProcess.h"

#include "platform/win32/BmpImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool, Status) come after every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace {

using namespace std::chrono_literals;

// One window of the saver as Collect found it. x and y count from the parent's corner, not the
// screen's, and title is empty when the window has no name.
struct SaverWindow {
    Window window;
    Window parent;
    int x, y, width, height;
    bool overrideRedirect;
    std::string title;
};

// Gives each test its own X server and settings folder. Start notes every process in savers, Wait
// strikes out those that have ended, and TearDown kills what is left, so a failed assertion leaves
// no saver running.
class SaverSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("fernmoor-system-" + std::to_string(getpid()));
        // The name holds only the process id, so a folder of an earlier test or run may still be
        // there; its settings or log would mislead this one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        START_XVFB_OR_STOP(xvfb);
        displayName = xvfb.name;
        display = XOpenDisplay(displayName.c_str());
        ASSERT_NE(display, nullptr);
        // Xlib's default handler ends the process on an error. This one records a test failure and
        // lets the test go on; Xlib ignores the returned value.
        XSetErrorHandler([](Display*, XErrorEvent* error) {
            ADD_FAILURE() << "X error " << static_cast<int>(error->error_code) << " of request "
                          << static_cast<int>(error->request_code);
            return 0;
        });
    }

    void TearDown() override {
        for (pid_t pid : savers) {
            kill(pid, SIGKILL);
            // Collects the killed child, so that it does not stay behind as a zombie.
            waitpid(pid, nullptr, 0);
        }
        // Closed here while the server still runs: xvfb is a member and is destroyed only after
        // TearDown. The pointer is null when SetUp stopped early.
        if (display) XCloseDisplay(display);
        std::filesystem::remove_all(folder);
    }

    pid_t Start(const std::vector<std::string>& arguments, bool withLog = false) {
        std::vector<std::string> command = {FM_BINARY_DIR "/fernmoor"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The saver's behaviour is checked here; the leak check of a sanitizer build would
        // only report what Mesa and the unloaded sound library keep until the end.
        std::vector<std::string> environment = {
            "DISPLAY=" + displayName, "XDG_CONFIG_HOME=" + folder.string(), "ASAN_OPTIONS=detect_leaks=0"};
        // The log goes to the same folder that ReadLog looks in; a test that reads the log must
        // ask for it.
        if (withLog) environment.push_back("FERNMOOR_LOG=" + folder.string());
        const pid_t pid = Spawn(command, environment);
        savers.push_back(pid);
        return pid;
    }

    // Starts the saver in mode with its log and waits until it has loaded everything.
    pid_t StartAndLoad(const char* mode) {
        const pid_t pid = Start({mode}, true);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this
        // method returns a pid.
        EXPECT_EQ(WaitForWindows(1).size(), 1u);
        // Gives up after 500 times 20 ms, 10 s, without a failure of its own; the caller's later
        // checks then decide.
        for (int i = 0; i < 500 && ReadLog().find("All Data Was Loaded.") == std::string::npos; ++i)
            std::this_thread::sleep_for(20ms);
        return pid;
    }

    // Gives the exit status, or nothing when the process still runs after limit. The pid must be
    // in savers, so a process that has ended can't be waited for again. EXPECT_FALSE(Wait(...))
    // thus means "still running", even though a status of 0 is a good end, and
    // EXPECT_EQ(Wait(...), 0) fails on a timeout too.
    std::optional<int> Wait(pid_t pid, std::chrono::milliseconds limit = 20s) {
        std::optional<int> status = WaitExit(pid, limit);
        if (status) savers.erase(std::find(savers.begin(), savers.end(), pid));
        return status;
    }

    // Walks the tree below window and adds those whose class is the saver's, parents before
    // children. The class is used because the title can't tell them apart by itself and other
    // windows, such as a preview's host, must not count.
    void Collect(Window window, std::vector<SaverWindow>& found) {
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
        XClassHint hint = {};
        if (XGetClassHint(display, window, &hint)) {
            if (hint.res_class && std::strcmp(hint.res_class, "Rillmont SS") == 0) {
                XWindowAttributes attributes = {};
                XGetWindowAttributes(display, window, &attributes);
                char* name = nullptr;
                XFetchName(display, window, &name);
                // A window without a name leaves the pointer null, which a std::string can't be
                // made from.
                found.push_back({window, parent, attributes.x, attributes.y, attributes.width,
                                 attributes.height, attributes.override_redirect != 0, name ? name : ""});
                if (name) XFree(name);
            }
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        for (unsigned int i = 0; i < count; ++i)
            Collect(children[i], found);
        if (children) XFree(children);
    }

    // Unlike Collect it goes by the title and ignores the class, which lets it find the
    // configuration dialog. It does not ask whether the window is mapped.
    bool HasWindowTitled(Window window, const char* title) {
        char* name = nullptr;
        bool found = XFetchName(display, window, &name) && name && std::strcmp(name, title) == 0;
        if (name) XFree(name);
        Window root;
        Window parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!found && XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i)
                found = HasWindowTitled(children[i], title);
        }
        if (children) XFree(children);
        return found;
    }

    std::vector<SaverWindow> SaverWindows() {
        std::vector<SaverWindow> found;
        // Sends what is still queued and waits until the server has handled it, so that the search
        // sees its effect.
        XSync(display, False);
        Collect(DefaultRootWindow(display), found);
        return found;
    }

    // The saver's windows once count of them are mapped (or what there is after 10 s).
    std::vector<SaverWindow> WaitForWindows(std::size_t count) {
        std::vector<SaverWindow> found;
        for (int i = 0; i < 500; ++i) {
            found = SaverWindows();
            // More windows than asked for are returned as well, and after the time limit fewer or
            // unmapped ones, so callers compare the size themselves.
            if (found.size() >= count) {
                bool mapped = true;
                for (const SaverWindow& w : found) {
                    XWindowAttributes attributes = {};
                    XGetWindowAttributes(display, w.window, &attributes);
                    mapped = mapped && attributes.map_state == IsViewable;
                }
                if (mapped) return found;
            }
            std::this_thread::sleep_for(20ms);
        }
        return found;
    }

    // Returns once xdotool has exited, so its input has been sent by then, though the saver may
    // not have handled it yet.
    int Xdotool(const std::string& arguments) {
        const std::string command = "DISPLAY=" + displayName + " xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::string ReadLog() const {
        std::ifstream file(folder / "Saver_Log.txt");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The window shows bitmap 432 of the program from its top-left corner.
    void ExpectPreviewPicture(Window window) {
        std::ifstream file(FM_BINARY_DIR "/gen/media/preview.bmp", std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        BmpImage picture;
        ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), &picture));
        // 152 by 112 is the size of the preview's host window. Only the part that both picture and
        // window cover is compared, since XGetImage fails for an area beyond the window: a picture
        // of 200 by 100 would give 152 * 100 = 15200 pixels.
        const int width = std::min(picture.width, 152);
        const int height = std::min(picture.height, 112);
        int same = 0;
        // A window can be mapped before its picture is drawn, so the comparison is repeated for
        // about 2 s until every pixel agrees.
        for (int attempt = 0; attempt < 100 && same < width * height; ++attempt) {
            std::this_thread::sleep_for(20ms);
            XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
            if (!image) continue;
            // Each attempt counts from zero; otherwise partial matches of several attempts could
            // add up to the full number.
            same = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // The row step is the picture's full width, not the clipped one, or the rows
                    // would shift against each other. The mask then leaves out the top byte, which
                    // holds no colour.
                    const std::uint32_t expected =
                        picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                    same += (XGetPixel(image, x, y) & 0xFFFFFF) == (expected & 0xFFFFFF);
                }
            }
            XDestroyImage(image);
        }
        EXPECT_EQ(same, width * height);
    }

    XvfbServer xvfb;
    std::string displayName;
    Display* display = nullptr;
    std::filesystem::path folder;
    std::vector<pid_t> savers;
};

TEST_F(SaverSystemTest, TestModeOpensItsWindowIgnoresKeysAndEndsWhenClosed) {
    const pid_t saver = Start({"/t"}, true);
    const std::vector<SaverWindow> found = WaitForWindows(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].title, "Rillmont SS");
    EXPECT_EQ(found[0].width, 600);
    EXPECT_EQ(found[0].height, 400);
    EXPECT_EQ(found[0].parent, DefaultRootWindow(display));
    EXPECT_FALSE(found[0].overrideRedirect);

    Xdotool("mousemove 300 250 key space click 1");
    // The process must still be there half a second after the input; this also shows that the
    // close message below is what ends it.
    EXPECT_FALSE(Wait(saver, 500ms)) << "keys and buttons do not end the test mode";

    // Builds the message a window manager sends when the user closes a window. Format 32 makes the
    // server read data.l, and with NoEventMask the event goes to the client that created the
    // window.
    XEvent close = {};
    close.xclient.type = ClientMessage;
    close.xclient.window = found[0].window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, found[0].window, False, NoEventMask, &close);
    XFlush(display);
    EXPECT_EQ(Wait(saver), 0);
    const std::string log = ReadLog();
    // rfind with position 0 can match only at the start, so this says that the log begins with the
    // text.
    EXPECT_EQ(log.rfind("Log started\n\n", 0), 0u) << log;
    EXPECT_NE(log.find("\nCreate Saver Window complete\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n\nLog finished\n"), std::string::npos) << log;
}

TEST_F(SaverSystemTest, FullScreenCoversTheScreenAndEndsOnAKey) {
    const pid_t saver = Start({"/s"});
    const std::vector<SaverWindow> found = WaitForWindows(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].x, 0);
    EXPECT_EQ(found[0].y, 0);
    EXPECT_EQ(found[0].width, 1024);
    EXPECT_EQ(found[0].height, 768);
    // Override redirect keeps a window manager from placing or framing the window.
    EXPECT_TRUE(found[0].overrideRedirect);
    EXPECT_EQ(found[0].title, "Rillmont SS");
    // Shows that the saver does not end by itself, so that the key below is what ends it.
    EXPECT_FALSE(Wait(saver, 300ms));
    Xdotool("key Escape");
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_TRUE(SaverWindows().empty());
}

TEST_F(SaverSystemTest, FullScreenOpensAWindowOnEveryMonitorPrimaryFirst) {
    // The left monitor takes over the screen's output, which replaces the monitor the
    // server made for it; the right one is a monitor without an output.
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    struct Area {
        const char* name;
        int x, width;
        bool primary;
    };
    // The areas split the 1024 pixels of the screen: 0 to 399 and 400 to 1023. The primary is the
    // right one, so making windows from left to right would not pass for primary first.
    for (const Area& area : {Area{"LEFT", 0, 400, false}, Area{"RIGHT", 400, 624, true}}) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, area.primary ? 0 : 1);
        if (!area.primary) monitor->outputs[0] = output;
        monitor->name = XInternAtom(display, area.name, False);
        monitor->primary = area.primary;
        monitor->x = area.x;
        monitor->y = 0;
        monitor->width = area.width;
        monitor->height = 768;
        // The size in millimetres, at four pixels each: 400 gives 100, 624 gives 156 and the
        // height of 768 gives 192.
        monitor->mwidth = area.width / 4;
        monitor->mheight = 192;
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    // The saver asks over its own connection, so both monitors must be in place at the server
    // before it starts.
    XSync(display, False);

    const pid_t saver = Start({"/s"});
    std::vector<SaverWindow> found = WaitForWindows(2);
    ASSERT_EQ(found.size(), 2u);
    // The tree lists windows in stacking order, so they are sorted by position to compare them
    // with the monitors.
    std::sort(found.begin(), found.end(),
              [](const SaverWindow& a, const SaverWindow& b) { return a.x < b.x; });
    EXPECT_EQ(found[0].width, 400);
    EXPECT_EQ(found[1].x, 400);
    EXPECT_EQ(found[1].width, 624);
    EXPECT_TRUE(found[0].overrideRedirect && found[1].overrideRedirect);
    // Xlib hands out a client's window ids in rising order, so the lower id belongs to the window
    // made earlier.
    EXPECT_LT(found[1].window, found[0].window) << "the primary monitor's window is made first";
    // The click lands on the left monitor, which is not the primary: input in either window must
    // end the whole saver.
    Xdotool("mousemove 100 100 click 1");
    EXPECT_EQ(Wait(saver), 0);
}

TEST_F(SaverSystemTest, FullScreenEndsOnAClick) {
    // Also covers the other spelling of the mode, with a dash and a capital letter.
    const pid_t saver = Start({"-S"});
    ASSERT_EQ(WaitForWindows(1).size(), 1u);
    Xdotool("click 3");
    EXPECT_EQ(Wait(saver), 0);
}

TEST_F(SaverSystemTest, PreviewIsAChildOfTheGivenWindowAndEndsOnSignal) {
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 152, 112, 0, 0, 0);
    XMapWindow(display, host);
    // The host must exist at the server before its id is handed to another process.
    XSync(display, False);
    const pid_t saver = Start({"/p", std::to_string(host)}, true);
    const std::vector<SaverWindow> found = WaitForWindows(1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].parent, host);
    EXPECT_EQ(found[0].x, 0);
    EXPECT_EQ(found[0].y, 0);
    EXPECT_EQ(found[0].width, 152);
    EXPECT_EQ(found[0].height, 112);
    ExpectPreviewPicture(found[0].window);
    // The host covers 10 to 161 across and 10 to 121 down, so the pointer at 50, 50 is inside the
    // preview when the button and the key are sent.
    Xdotool("mousemove 50 50 click 1 key a");
    EXPECT_FALSE(Wait(saver, 500ms)) << "input does not end the preview";
    kill(saver, SIGTERM);
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_NE(ReadLog().find("\n\nLog finished\n"), std::string::npos);
}

TEST_F(SaverSystemTest, PreviewEndsWithItsHostWindow) {
    // The first round takes the host away as soon as the preview is mapped, the second when it has
    // been running for a while.
    for (const auto delay : {0ms, 800ms}) {
        char id[32];
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 80, 0, 0, 0);
        XMapWindow(display, host);
        XSync(display, False);
        // The id is passed in hexadecimal here and in decimal in the test above, so both forms are
        // covered.
        std::snprintf(id, sizeof id, "0x%lx", host);
        const pid_t saver = Start({"/p", id});
        ASSERT_EQ(WaitForWindows(1).size(), 1u);
        std::this_thread::sleep_for(delay);
        // Destroying a window destroys its children too, so the preview loses its own window along
        // with the host.
        XDestroyWindow(display, host);
        XSync(display, False);
        EXPECT_EQ(Wait(saver), 0) << "host destroyed after " << delay.count() << " ms";
    }
}

TEST_F(SaverSystemTest, PreviewOfAMissingWindowEndsAtOnce) {
    // An id that belongs to no window and an id left out altogether both count as a normal end,
    // status 0.
    EXPECT_EQ(Wait(Start({"/p", "12345"})), 0);
    EXPECT_EQ(Wait(Start({"/p"})), 0);
}

TEST_F(SaverSystemTest, ASecondInstanceRefusesQuietly) {
    const pid_t first = Start({"/t"}, true);
    ASSERT_EQ(WaitForWindows(1).size(), 1u);
    // The log must have stopped growing before it is copied, or the running saver's own lines
    // would break the comparison below.
    for (int i = 0; i < 500 && ReadLog().find("All Data Was Loaded.") == std::string::npos; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    const std::string log = ReadLog();
    for (const char* mode : {"/s", "/t", "/c"}) {
        // These write to the same log folder as the first, so one that opened the log before it
        // was refused would show.
        EXPECT_EQ(Wait(Start({mode}, true)), 0) << mode;
    }
    EXPECT_EQ(SaverWindows().size(), 1u);
    EXPECT_EQ(ReadLog(), log) << "the refused instances leave the running one's log alone";
    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 0);
}

// Neither of two savers started at the same moment can see the other's window yet; the
// lock lets one run and refuses the other, round after round.
TEST_F(SaverSystemTest, TwoInstancesStartedTogetherRunOnce) {
    for (int round = 0; round < 4; ++round) {
        const pid_t first = Start({"/t"});
        const pid_t second = Start({"/t"});
        std::optional<int> firstEnd, secondEnd;
        // Asks both in turn, 10 ms each, for up to 10 s. The second is not asked once the first
        // has ended, so exactly one of the two results is set when the loop succeeds.
        for (int i = 0; i < 500 && !firstEnd && !secondEnd; ++i) {
            firstEnd = Wait(first, 10ms);
            if (!firstEnd) secondEnd = Wait(second, 10ms);
        }
        ASSERT_TRUE(firstEnd || secondEnd) << "round " << round << ": neither was refused";
        EXPECT_EQ(firstEnd ? *firstEnd : *secondEnd, 0) << "round " << round;
        const pid_t running = firstEnd ? second : first;
        // Catches the case in which the two refuse each other and both end.
        EXPECT_FALSE(Wait(running, 300ms)) << "round " << round << ": the other runs on";
        EXPECT_EQ(WaitForWindows(1).size(), 1u) << "round " << round;
        kill(running, SIGTERM);
        // The round ends only when the running saver is gone, so that it can't refuse the two of
        // the next round.
        EXPECT_EQ(Wait(running), 0) << "round " << round;
    }
}

TEST_F(SaverSystemTest, TheConfigurationDialogKeepsTheSaverFromStarting) {
    const pid_t dialog = Start({"/c"});
    bool shown = false;
    for (int i = 0; i < 500 && !shown; ++i) {
        std::this_thread::sleep_for(20ms);
        shown = HasWindowTitled(DefaultRootWindow(display), "Fernmoor 3D Screensaver Configuration");
    }
    ASSERT_TRUE(shown);
    for (const char* mode : {"/s", "/t", "/c"}) {
        EXPECT_EQ(Wait(Start({mode})), 0) << mode;
    }
    // The dialog itself is not counted, as SaverWindows looks for the saver's window class only.
    EXPECT_TRUE(SaverWindows().empty());
    kill(dialog, SIGTERM);
    // Passes with any exit status; only a dialog that is still running after the limit fails.
    EXPECT_TRUE(Wait(dialog)) << "a signal ends the configuration dialog";
}

TEST_F(SaverSystemTest, SignalsEndTheFullScreenSaverWithTheLogTrailer) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // Without this the trailer of the round before could pass for this one's. Removing a
        // missing file is no error.
        std::filesystem::remove(folder / "Saver_Log.txt");
        const pid_t saver = Start({"/s"}, true);
        ASSERT_EQ(WaitForWindows(1).size(), 1u);
        kill(saver, signalNumber);
        EXPECT_EQ(Wait(saver), 0) << signalNumber;
        const std::string log = ReadLog();
        EXPECT_EQ(log.rfind("Log started\n\n", 0), 0u) << log;
        EXPECT_GE(log.size(), 14u);
        // The trailer has 14 characters, the two line breaks included, and must be the very end of
        // the log.
        EXPECT_EQ(log.substr(log.size() - 14), "\nLog finished\n") << log;
    }
}

// A FIFO in the settings' place would block a reader that opens it: the saver reads it as
// no settings and runs, so a key still ends it.
TEST_F(SaverSystemTest, ASettingsFifoDoesNotHoldTheSaver) {
    std::filesystem::create_directories(folder / "fernmoor");
    ASSERT_EQ(mkfifo((folder / "fernmoor" / "user.reg").c_str(), 0600), 0);
    // Having loaded everything, the saver has got past its start, so the key tests a running saver
    // and not one still starting up.
    const pid_t saver = StartAndLoad("/s");
    Xdotool("key Escape");
    EXPECT_EQ(Wait(saver), 0);
}

// A run only reads the settings: without a store none is made, and a store kept by hand
// keeps every byte and its time.
TEST_F(SaverSystemTest, ARunLeavesTheSettingsAsTheyAre) {
    const std::filesystem::path store = folder / "fernmoor" / "user.reg";
    pid_t saver = StartAndLoad("/t");
    kill(saver, SIGTERM);
    EXPECT_EQ(Wait(saver), 0);
    EXPECT_FALSE(std::filesystem::exists(store));

    // A comment and another program's key: things that a store written anew from the saver's own
    // values would lose.
    const std::string text = "; kept by hand\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Key\"=dword:00000001\n";
    std::filesystem::create_directories(folder / "fernmoor");
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // time is read.
    std::ofstream(store) << text;
    const auto written = std::filesystem::last_write_time(store);
    saver = StartAndLoad("/t");
    kill(saver, SIGTERM);
    EXPECT_EQ(Wait(saver), 0);
    std::ifstream in(store);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    // Finds a rewrite that put back the very same bytes.
    EXPECT_EQ(std::filesystem::last_write_time(store), written);
}

TEST_F(SaverSystemTest, WithoutADisplayTheProgramFailsCleanly) {
    std::vector<std::string> command = {FM_BINARY_DIR "/fernmoor", "/s"};
    // Copied into a string, since the pointer from getenv may not outlive the unsetenv below.
    const std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    // Start can't be used, as it always sets DISPLAY. The variable is taken out of this process
    // only for the launch and put back right after.
    const pid_t saver = Spawn(command, {"XDG_CONFIG_HOME=" + folder.string(), "ASAN_OPTIONS=detect_leaks=0"});
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    // Entered by hand, because Wait needs to find the pid here and TearDown kills what is left.
    savers.push_back(saver);
    EXPECT_EQ(Wait(saver), 1);
}

} // namespace
