/*
 * Runs the saver's startup, windows and message handling against a window system kept in memory.
 * Most startup tests set a command line, call Startup on a RecordingApp and then inspect the
 * windows made, the hooks called, the log and the instance lock; Dispatch follows where the end of
 * the run matters. The message tests mostly skip Startup, set the mode by hand and call WindowProc
 * directly, reading its result together with the shutDown and quit flags. SaverWindowsTest and
 * ShellTest are one fixture under two suite names. Tests that loop over several starts reset the
 * shared window state before each one.
 */
#include "ShellFixture.h"

#include "platform/win32/Gdi.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <csignal>

namespace {

using SaverWindowsTest = ShellTest;

TEST_F(SaverWindowsTest, TestModeOpensOneCaptionedWindowOf600By400) {
    CommandLine("fernmoor /t");
    RecordingApp app;
    app.Startup(nullptr);
    ASSERT_NE(app.mainWindow, nullptr);
    ASSERT_EQ(windows.windows.size(), 1u);
    const MemoryWindowSystem::Window& w = windows.windows[0];
    EXPECT_EQ(w.className, "Rillmont SS");
    EXPECT_EQ(w.title, "Rillmont SS");
    EXPECT_EQ(w.kind, NativeWindowKind::Ordinary);
    EXPECT_EQ(w.rect.left, 50);
    EXPECT_EQ(w.rect.top, 50);
    EXPECT_EQ(w.rect.right - w.rect.left, 600);
    EXPECT_EQ(w.rect.bottom - w.rect.top, 400);
    // The cursor is hidden at startup even for the test window; it comes back with the first
    // WM_SETCURSOR, as CursorStaysHiddenOnlyInFullScreen shows.
    EXPECT_FALSE(windows.cursorVisible);
}

TEST_F(SaverWindowsTest, FullScreenOpensOneOwnedWindowPerMonitor) {
    MonitorInfo right = {};
    std::snprintf(right.name, sizeof right.name, "HDMI-1");
    // Left, top, right, bottom: an 800 by 600 screen to the right of the fixture's 1024 by 768 one
    // and 100 lower, so that an offset lost in either direction shows up.
    right.rect = {1024, 100, 1824, 700};
    windows.monitors.push_back(right);
    CommandLine("fernmoor /s");
    RecordingApp app;
    app.Startup(nullptr);
    ASSERT_EQ(app.monitorCount, 2u);
    ASSERT_EQ(windows.windows.size(), 2u);
    const MemoryWindowSystem::Window& first = windows.windows[0];
    const MemoryWindowSystem::Window& second = windows.windows[1];
    EXPECT_EQ(first.kind, NativeWindowKind::FullScreen);
    EXPECT_EQ(first.rect.right, 1024);
    EXPECT_EQ(first.rect.bottom, 768);
    EXPECT_EQ(first.parent, nullptr);
    EXPECT_EQ(second.rect.left, 1024);
    EXPECT_EQ(second.rect.top, 100);
    EXPECT_EQ(second.rect.right, 1824);
    // The first window owns the second. That ownership is what lets the single DestroyWindow below
    // take both down.
    EXPECT_EQ(second.parent, first.handle);
    EXPECT_EQ(app.mainWindow, first.handle);
    EXPECT_EQ(app.monitors[1].saverWindow, second.handle);
    EXPECT_FALSE(windows.cursorVisible);

    DestroyWindow(app.mainWindow);
    EXPECT_TRUE(windows.windows[1].destroyed);
}

// Without its window a device mode has no device: the device error box, exit status 1.
TEST_F(SaverWindowsTest, AWindowThatCannotBeMadeIsLoggedAndEndsWithTheDeviceError) {
    struct Case {
        const char* line;
        NativeWindowKind refused;
    };
    for (const Case& c : {Case{"fernmoor /s", NativeWindowKind::FullScreen},
                          Case{"fernmoor /t", NativeWindowKind::Ordinary}}) {
        // Both cases run inside one fixture, so the state left by the previous start has to go
        // first.
        ResetWindowState();
        RecordingDirect3D own; // each run releases the Direct3D it enumerated
        testDirect3D = &own;
        windows.refusedKinds = {c.refused};
        ClearRecordedBoxes();
        // Boxes are recorded instead of shown. The recorder stays in place across Startup and
        // Dispatch, and the earlier host is put back before the checks.
        const MessageBoxHost previous = SetMessageBoxHost(RecordBoxes);
        LogInto();
        CommandLine(c.line);
        RecordingApp app;
        app.Startup(nullptr);
        EXPECT_EQ(app.mainWindow, nullptr) << c.line;
        // Dispatch returns 0 even here, so the failure has to be taken from errorShown and not
        // from this result.
        EXPECT_EQ(app.Dispatch(), 0) << c.line;
        SetMessageBoxHost(previous);
        EXPECT_EQ(recordedBoxes, std::vector<std::string>{"Error!: Could not find any compatible Direct3D\ndevices."})
            << c.line;
        EXPECT_TRUE(app.errorShown) << c.line;
        EXPECT_EQ(std::count(app.hooks.begin(), app.hooks.end(), "LoadScene"), 0) << c.line;
        // The "complete" line follows even after a failed creation. "Log finished" is already in
        // the file while app is still alive, so the log is ended by the run and not by the
        // destructor.
        EXPECT_EQ(ReadFile("Saver_Log.txt"), DEVICE_LIST_LOG_START
                  "Cannot create Saver Window!\nCreate Saver Window complete\n\nLog finished\n")
            << c.line;
    }
}

// The handle is given in decimal: 62914578 is 0x3c00012, the id of the foreign window. The child
// fills that window's 152 by 112 area. Startup itself sits out the wait, so on return previewWait
// is already 0.
TEST_F(SaverWindowsTest, PreviewIsAChildOfTheGivenWindowAndWaitsHalfASecond) {
    windows.foreignWindows.push_back({0x3c00012, "Desk", "Display", 152, 112, true});
    CommandLine("fernmoor /p 62914578");
    RecordingApp app;
    app.Startup(nullptr);
    ASSERT_EQ(windows.windows.size(), 1u);
    const MemoryWindowSystem::Window& w = windows.windows[0];
    EXPECT_EQ(w.kind, NativeWindowKind::Child);
    EXPECT_EQ(w.foreign, 0x3c00012u);
    EXPECT_EQ(w.rect.right - w.rect.left, 152);
    EXPECT_EQ(w.rect.bottom - w.rect.top, 112);
    EXPECT_EQ(app.previewWait, 0);
    // KillTimer fails for a timer that does not exist, which shows that the wait removed its own
    // timer.
    EXPECT_FALSE(KillTimer(app.mainWindow, SaverApp::kPreviewWaitTimer));
    EXPECT_GE(std::count(app.defaulted.begin(), app.defaulted.end(), WM_TIMER), 1);
}

TEST_F(SaverWindowsTest, PreviewWithoutAWindowDoesNotWait) {
    // No handle, a handle that names no window, and a number too large for 32 bits. All three
    // still count as a permitted run, which then ends at once with 0 and without a window.
    for (const char* line : {"fernmoor /p", "fernmoor /p 12345", "fernmoor /p 99999999999"}) {
        ResetWindowState();
        RecordingDirect3D own; // each run releases the Direct3D it enumerated
        testDirect3D = &own;
        CommandLine(line);
        RecordingApp app;
        app.Startup(nullptr);
        EXPECT_TRUE(app.mayRun) << line;
        EXPECT_EQ(app.mainWindow, nullptr) << line;
        EXPECT_EQ(app.previewWait, 0) << line;
        EXPECT_EQ(app.Dispatch(), 0) << line;
    }
}

TEST_F(SaverWindowsTest, CloseDuringThePreviewWaitEndsTheRun) {
    windows.foreignWindows.push_back({0x3c00012, "Desk", "Display", 152, 112, true});
    CommandLine("fernmoor /p 0x3c00012");
    RecordingApp app;
    // The handler has to be in place before the signal is raised, or SIGTERM would end the test
    // process. Raised ahead of Startup, the signal is already pending when the preview wait
    // begins.
    ASSERT_TRUE(InstallCloseSignals());
    std::raise(SIGTERM);
    app.Startup(nullptr);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.Dispatch(), 0);
    EXPECT_FALSE(IsWindow(app.mainWindow));
}

// A running instance is recognised by a top-level window with the saver's or the settings dialog's
// class and title. The third case has the same names on a window that is not top level, and must
// not block a start. A refusal comes after SetDefaults and before any window, error box or log
// output.
TEST_F(SaverWindowsTest, AnotherInstanceIsRefusedQuietlyAndKeepsItsLog) {
    struct Case {
        const char* className;
        const char* title;
        bool topLevel;
        bool refused;
    };
    for (const Case& c : {Case{"Rillmont SS", "Rillmont SS", true, true},
                          Case{"fernmoor", "Fernmoor 3D Screensaver Configuration", true, true},
                          Case{"Rillmont SS", "Rillmont SS", false, false}}) {
        windows.foreignWindows = {{0x800001, c.className, c.title, 320, 200, c.topLevel}};
        for (const char* line : {"fernmoor /s", "fernmoor /t", "fernmoor /c", "fernmoor /p 1"}) {
            ResetWindowState();
            // Emptied so that the check for no windows speaks of this start alone.
            windows.windows.clear();
            // Text as a running instance would have left it; a refused start that opened the log
            // for writing would wipe it.
            std::ofstream(folder / "Saver_Log.txt") << "running\n";
            LogInto();
            CommandLine(line);
            RecordingApp app;
            app.Startup(nullptr);
            EXPECT_EQ(app.mayRun, !c.refused) << line << " beside " << c.title;
            // For a permitted start the answer in mayRun is all that is checked.
            if (!c.refused) continue;
            EXPECT_TRUE(windows.windows.empty()) << line;
            EXPECT_EQ(app.hooks, std::vector<std::string>{"SetDefaults"}) << line;
            EXPECT_EQ(app.Dispatch(), 0);
            EXPECT_FALSE(app.errorShown);
            EXPECT_EQ(ReadFile("Saver_Log.txt"), "running\n") << line;
        }
    }
}

// Another instance's lock refuses a start in every mode, quietly, as its window would.
TEST_F(SaverWindowsTest, AnotherInstancesLockRefusesEveryModeQuietly) {
    // The holder and the refused app live in the same process, so the lock must conflict between
    // two InstanceLock objects there. A bare fcntl record lock, which belongs to the process,
    // would not.
    InstanceLock other;
    ASSERT_TRUE(other.Take(InstanceLockPath(), true));
    for (const char* line : {"fernmoor /s", "fernmoor /t", "fernmoor /c", "fernmoor /p 1", "fernmoor /a 1"}) {
        ResetWindowState();
        windows.windows.clear();
        CommandLine(line);
        RecordingApp app;
        app.Startup(nullptr);
        EXPECT_FALSE(app.mayRun) << line;
        EXPECT_TRUE(windows.windows.empty()) << line;
        EXPECT_EQ(app.hooks, std::vector<std::string>{"SetDefaults"}) << line;
        EXPECT_EQ(app.Dispatch(), 0) << line;
        EXPECT_FALSE(app.errorShown) << line;
    }
}

// The saver, the test window and the settings keep the lock while they run; the preview
// and the password change only ask, so a saver may still start beside a preview.
TEST_F(SaverWindowsTest, OnlyTheModesWithATopLevelWindowKeepTheLock) {
    struct Case {
        const char* line;
        bool keeps;
    };
    for (const Case& c : {Case{"fernmoor /s", true}, Case{"fernmoor /t", true}, Case{"fernmoor /c", true},
                          Case{"fernmoor /p 1", false}, Case{"fernmoor /a 1", false}}) {
        ResetWindowState();
        RecordingDirect3D own; // each run releases the Direct3D it enumerated
        testDirect3D = &own;
        CommandLine(c.line);
        RecordingApp app;
        app.Startup(nullptr);
        ASSERT_TRUE(app.mayRun) << c.line;
        // The probe runs while app is still in scope: it must fail if the mode keeps the lock and
        // succeed if it does not. Each app is gone before the next pass, and a lock that outlived
        // it would make the next start fail the mayRun check.
        InstanceLock probe;
        EXPECT_EQ(probe.Take(InstanceLockPath(), false), !c.keeps) << c.line;
    }
}

TEST_F(SaverWindowsTest, LogGoesWhereTheSwitchSaysAndStaysOffWithoutIt) {
    CommandLine("fernmoor /c");
    {
        // The inner scope ends this app before the second one starts. The settings mode keeps the
        // instance lock, so with both alive the second start would be refused.
        RecordingApp app;
        app.Startup(nullptr);
        EXPECT_FALSE(app.log.IsOpen());
    }
    LogInto();
    RecordingApp app;
    app.Startup(nullptr);
    EXPECT_TRUE(app.log.IsOpen());
    // The settings mode logs to a file of its own, apart from the Saver_Log.txt of the full-screen
    // and test modes.
    EXPECT_EQ(ReadFile("Config_Log.txt"), DEVICE_LIST_LOG_START);
}

TEST_F(SaverWindowsTest, WindowedSwitchForcesFullScreen) {
    setenv("FERNMOOR_WINDOWED", "1", 1);
    CommandLine("fernmoor /c");
    RecordingApp app;
    app.Startup(nullptr);
    // The environment belongs to the whole process, so the switch is removed right after Startup
    // has used it and does not reach later tests.
    unsetenv("FERNMOOR_WINDOWED");
    EXPECT_TRUE(app.windowedDevelopment);
    EXPECT_EQ(app.mode, SaverMode::FullScreen);
}

// Each message through the window procedure of a saver in the given mode.
struct MessageCase {
    SaverMode mode;
    UINT message;
    WPARAM wParam;
    // True if the message must end the saver, seen as shutDown being set and a result of 1.
    bool interrupts;
};

class WindowProcTest : public ShellTest, public ::testing::WithParamInterface<MessageCase> {};

// Calls the procedure without a window or a Startup; the mode alone decides. A message that
// interrupts is used up and must not reach the default handler as well, while one that does not
// must give 0.
TEST_P(WindowProcTest, InterruptsOnlyWhereTheModeSays) {
    const MessageCase& c = GetParam();
    RecordingApp app;
    app.mode = c.mode;
    const LRESULT result = app.WindowProc(nullptr, c.message, c.wParam, 0);
    EXPECT_EQ(app.shutDown, c.interrupts);
    EXPECT_EQ(result, c.interrupts ? 1 : 0);
    if (c.interrupts) {
        EXPECT_TRUE(app.defaulted.empty());
    }
}

constexpr SaverMode kFull = SaverMode::FullScreen;
constexpr SaverMode kTest = SaverMode::WindowedTest;
constexpr SaverMode kPreview = SaverMode::Preview;
constexpr SaverMode kConfigure = SaverMode::Configure;

// Keys, clicks, loss of activation and the listed system commands end the full-screen saver alone;
// a suspend ends the test window too, but not the preview. WM_ACTIVATEAPP interrupts with wParam
// 0, when the application loses activation, and not with 1. The row with SC_SCREENSAVE | 0x3 is
// there because Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they have to
// be masked off before comparing.
INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProcTest,
    ::testing::Values(
        MessageCase{kFull, WM_KEYDOWN, 'A', true}, MessageCase{kFull, WM_LBUTTONDOWN, 0, true},
        MessageCase{kFull, WM_RBUTTONDOWN, 0, true}, MessageCase{kFull, WM_MBUTTONDOWN, 0, true},
        MessageCase{kFull, WM_ACTIVATEAPP, 0, true}, MessageCase{kFull, WM_ACTIVATEAPP, 1, false},
        MessageCase{kFull, WM_SYSCOMMAND, SC_CLOSE, true},
        MessageCase{kFull, WM_SYSCOMMAND, SC_NEXTWINDOW, true},
        MessageCase{kFull, WM_SYSCOMMAND, SC_PREVWINDOW, true},
        MessageCase{kFull, WM_SYSCOMMAND, SC_SCREENSAVE, true},
        MessageCase{kFull, WM_SYSCOMMAND, SC_SCREENSAVE | 0x3, true},
        MessageCase{kFull, WM_SYSCOMMAND, 0xF020, false},
        MessageCase{kFull, WM_POWERBROADCAST, PBT_APMSUSPEND, true},
        MessageCase{kFull, WM_POWERBROADCAST, 0x7, false}, MessageCase{kFull, WM_KEYUP, 0, false},
        MessageCase{kFull, WM_MOUSEWHEEL, 0, false}, MessageCase{kFull, WM_LBUTTONUP, 0, false},
        MessageCase{kTest, WM_KEYDOWN, 'A', false}, MessageCase{kTest, WM_LBUTTONDOWN, 0, false},
        MessageCase{kTest, WM_RBUTTONDOWN, 0, false}, MessageCase{kTest, WM_ACTIVATEAPP, 0, false},
        MessageCase{kTest, WM_SYSCOMMAND, SC_SCREENSAVE, false},
        MessageCase{kTest, WM_POWERBROADCAST, PBT_APMSUSPEND, true},
        MessageCase{kPreview, WM_KEYDOWN, 'A', false}, MessageCase{kPreview, WM_MBUTTONDOWN, 0, false},
        MessageCase{kPreview, WM_ACTIVATEAPP, 0, false},
        MessageCase{kPreview, WM_POWERBROADCAST, PBT_APMSUSPEND, false},
        MessageCase{kConfigure, WM_KEYDOWN, 'A', false}));

TEST_F(ShellTest, SuspendDoesNotEndASaverGuardedByAPassword) {
    RecordingApp app;
    app.mode = SaverMode::FullScreen;
    // A password check that always refuses. Without one, the table above expects the same suspend
    // message to end a full-screen saver.
    app.passwordFunction = [](HWND) -> BOOL { return FALSE; };
    EXPECT_EQ(app.WindowProc(nullptr, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), 0);
    EXPECT_FALSE(app.shutDown);
}

// Thirty mouse messages are tolerated and the 31st ends the saver, so a few stray movements do no
// harm. It applies to full screen and the test window when ExitOnMouseMove is set. The count is
// kept in the app, so each case gets a new one.
TEST_F(ShellTest, MouseMovementEndsTheSaverAfterThirtyMessages) {
    struct Case {
        SaverMode mode;
        std::int32_t exitOnMouseMove;
        int endsAt; // 0: never
    };
    for (const Case& c : {Case{kFull, 1, 31}, Case{kTest, 1, 31}, Case{kFull, 0, 0}, Case{kPreview, 1, 0}}) {
        RecordingApp app;
        app.mode = c.mode;
        app.settings.ExitOnMouseMove = c.exitOnMouseMove;
        int endedAt = 0;
        // The limit of 100 lets the cases that never end finish, with endedAt still 0.
        for (int i = 1; i <= 100 && !endedAt; ++i) {
            if (app.WindowProc(nullptr, WM_MOUSEMOVE, 0, 0) == 1) endedAt = i;
        }
        EXPECT_EQ(endedAt, c.endsAt) << static_cast<int>(c.mode) << " " << c.exitOnMouseMove;
        EXPECT_EQ(app.shutDown, c.endsAt != 0);
    }
}

// A close also returns 1, like an interruption, so the result alone does not tell them apart: here
// quit is set and shutDown stays false.
TEST_F(ShellTest, CloseAndDestroySetTheQuitFlagWithoutShutdown) {
    for (UINT message : {WM_CLOSE, WM_DESTROY}) {
        RecordingApp app;
        app.mode = kTest;
        EXPECT_EQ(app.WindowProc(nullptr, message, 0, 0), 1);
        EXPECT_TRUE(app.quit);
        EXPECT_FALSE(app.shutDown);
        EXPECT_TRUE(app.defaulted.empty());
    }
}

TEST_F(ShellTest, CursorStaysHiddenOnlyInFullScreen) {
    CommandLine("fernmoor /t");
    RecordingApp app;
    app.Startup(nullptr);
    EXPECT_FALSE(windows.cursorVisible);
    app.WindowProc(app.mainWindow, WM_SETCURSOR, 0, 0);
    EXPECT_TRUE(windows.cursorVisible);

    // Hides the cursor again after the first half made it visible, so that the second half shows
    // full screen keeping it hidden and answering 1 for "handled".
    SetCursor(nullptr);
    app.mode = kFull;
    EXPECT_EQ(app.WindowProc(app.mainWindow, WM_SETCURSOR, 0, 0), 1);
    EXPECT_FALSE(windows.cursorVisible);
}

TEST_F(ShellTest, TimersCountFramesAndEndThePreviewWait) {
    CommandLine("fernmoor /t");
    RecordingApp app;
    app.Startup(nullptr);
    // The timer moves the frames counted since its last tick into fpsValue and starts again from
    // 0: 42 frames become a reading of 42.
    app.frameCounter = 42;
    app.WindowProc(app.mainWindow, WM_TIMER, SaverApp::kFpsTimer, 0);
    EXPECT_EQ(app.fpsValue, 42);
    EXPECT_EQ(app.frameCounter, 0);

    app.WindowProc(app.mainWindow, WM_USER, 0, 0);
    app.previewWait = 1;
    app.WindowProc(app.mainWindow, WM_TIMER, SaverApp::kPreviewWaitTimer, 0);
    EXPECT_EQ(app.previewWait, 0);
    EXPECT_FALSE(KillTimer(app.mainWindow, SaverApp::kPreviewWaitTimer));
    // Both timer messages are also passed on to the default handler, in contrast to those that
    // interrupt.
    EXPECT_EQ(std::count(app.defaulted.begin(), app.defaulted.end(), WM_TIMER), 2);
}

TEST_F(ShellTest, PreviewWithoutItsBitmapPaintsNothing) {
    windows.foreignWindows.push_back({0x3c00012, "Desk", "Display", 152, 112, true});
    RecordingApp app;
    app.mode = kPreview;
    app.parentWindow = Foreign(0x3c00012);
    // Creates the window without Startup, so that parentWindow can be set by hand and no preview
    // bitmap is loaded.
    ASSERT_EQ(app.CreateSaverWindows(), S_OK);
    EXPECT_EQ(app.previewBitmap, nullptr);
    EXPECT_EQ(app.WindowProc(app.mainWindow, WM_PAINT, 0, 0), 0);
    EXPECT_TRUE(windows.images.empty());
    MSG msg;
    // Under Win32 rules WM_PAINT keeps coming until the window's area is marked as painted. An
    // empty queue shows that the handler did so even with nothing to draw; otherwise the message
    // loop would keep receiving it.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
}

} // namespace

namespace {

TEST_F(ShellTest, WithoutDirect3DStartupShowsTheErrorAndRunsNothing) {
    ClearRecordedBoxes();
    const MessageBoxHost previous = SetMessageBoxHost(RecordBoxes);
    CommandLine("fernmoor /s");
    RecordingApp app;
    // Stands in for a system without Direct3D: creation yields null, and Startup has to stop
    // before it makes a window.
    app.deviceList.createDirect3D = [](UINT) -> IDirect3D8* { return nullptr; };
    app.Startup(nullptr);
    // The host is put back before Dispatch, so the one recorded box came from Startup.
    SetMessageBoxHost(previous);
    EXPECT_FALSE(app.mayRun);
    EXPECT_TRUE(app.errorShown);
    ASSERT_EQ(recordedBoxes.size(), 1u);
    EXPECT_EQ(recordedBoxes[0].rfind("Error!: ", 0), 0u) << recordedBoxes[0];
    EXPECT_TRUE(windows.windows.empty());
    EXPECT_EQ(app.hooks, std::vector<std::string>{"SetDefaults"});
    EXPECT_EQ(app.Dispatch(), 0);
}

TEST_F(ShellTest, TheRunUsesTheSelectedModeInTheSettings) {
    CommandLine("fernmoor /t");
    registry::SetFolder(folder.c_str());
    SaverSettings stored = DefaultSaverSettings;
    stored.Width = 1024;
    stored.Height = 768;
    stored.BitCount = 16;
    stored.UseDesktopSettings = 0;
    // This app is never started; it just puts the settings into the store for the second one to
    // find.
    RecordingApp writer;
    writer.WriteSettings(stored);
    RecordingApp app;
    // Posting WM_CLOSE from the update hook lets the run get as far as a frame and then ends the
    // loop in Dispatch.
    app.onUpdate = [](RecordingApp& a) { PostMessageA(a.mainWindow, WM_CLOSE, 0, 0); };
    app.Startup(nullptr);
    // The device is 640 by 480, unlike the stored mode, so the 1024 by 768 expected below cannot
    // have come from it.
    app.device = direct3D.CreateTestDevice(640, 480);
    app.Dispatch();
    EXPECT_EQ(app.settings.Width, 1024);
    EXPECT_EQ(app.settings.Height, 768);
    EXPECT_EQ(app.settings.BitCount, 16);
    // R5G6B5 has 5 + 6 + 5 = 16 bits, matching the stored BitCount.
    EXPECT_EQ(app.deviceList.backBufferFormat, D3DFMT_R5G6B5);
}

} // namespace
