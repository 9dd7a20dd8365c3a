/*
 * Exercises the Win32-style window, message, timer, signal and monitor calls against a window
 * system held in memory. The fixture installs that system and registers one window class, whose
 * procedure logs the messages it receives. A test then acts as a program would, creating windows
 * and pumping messages, and compares two sides: what the calls return or deliver, and what the
 * memory system recorded. It can also play the outside world by adding foreign windows or monitors
 * to the system's lists.
 */
#include "platform/win32/Window.h"
#include "platform/win32/MemoryWindowSystem.h"
#include "platform/win32/Monitors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// Lives outside the fixture because a window procedure is a plain function with no fixture
// pointer. It is shared by all tests, so it is cleared in SetUp and again just before a step whose
// messages are checked.
std::vector<UINT> received;

// Logs before forwarding, so a message that the default handling sends in turn is listed after the
// one that caused it, as WM_DESTROY is after WM_CLOSE.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWindowState();
        SetWindowSystem(&system);
        received.clear();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "Rillmont SS";
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        // Zero means the registration failed; the assertion in SetUp then keeps the test body from
        // running without its class.
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }
    void TearDown() override {
        // The reset runs while the system is still installed, and the pointer is withdrawn before
        // the member it refers to is destroyed.
        ResetWindowState();
        SetWindowSystem(nullptr);
    }

    // The class name is spelled in lower case on purpose: every window made here also checks that
    // class names match regardless of case. With WS_POPUP the parent argument names an owner
    // instead.
    HWND Make(DWORD style = WS_VISIBLE, HWND parent = nullptr, const char* title = "Rillmont SS") {
        return CreateWindowExA(0, "rillmont ss", title, style, 10, 20, 300, 200, parent, nullptr, nullptr,
                               nullptr);
    }

    // Takes every message that waits, without sleeping.
    std::vector<MSG> Drain() {
        std::vector<MSG> taken;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(msg);
            // PM_REMOVE does not take a paint request away; it comes back until the window is
            // validated. Without this dispatch the loop would never end. Other messages are taken
            // but not dispatched.
            if (msg.message == WM_PAINT) DispatchMessageA(&msg);
        }
        return taken;
    }

    // GoogleTest builds a new fixture for each test, so windows and monitors added to these lists
    // do not reach the next one.
    MemoryWindowSystem system;
};

TEST_F(WindowTest, CreateSendsCreateAndMakesTheNativeWindow) {
    const HWND window = Make();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(received, std::vector<UINT>{WM_CREATE});
    const MemoryWindowSystem::Window* native = system.Find(window);
    ASSERT_NE(native, nullptr);
    // The native window carries the name as registered, not the lower-case spelling passed at
    // creation.
    EXPECT_EQ(native->className, "Rillmont SS");
    EXPECT_EQ(native->kind, NativeWindowKind::Ordinary);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
}

TEST_F(WindowTest, UnknownClassOrChildWithoutParentMakesNoWindow) {
    EXPECT_EQ(CreateWindowExA(0, "Other", "x", WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(Make(WS_CHILD | WS_VISIBLE), nullptr);
    EXPECT_TRUE(system.windows.empty());
}

TEST_F(WindowTest, ChildOfAnotherProgramsWindowTakesItsSizeOrFails) {
    system.foreignWindows.push_back({0x2a00007, "Desk", "Display", 152, 112, true});
    RECT parent = {};
    // A foreign window has no handle of its own here; its native id, cast to HWND, serves as one.
    ASSERT_TRUE(GetClientRect(reinterpret_cast<HWND>(std::uintptr_t{0x2a00007}), &parent));
    EXPECT_EQ(parent.right, 152);
    EXPECT_EQ(parent.bottom, 112);
    const HWND child = Make(WS_CHILD | WS_VISIBLE, reinterpret_cast<HWND>(std::uintptr_t{0x2a00007}));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(system.Find(child)->foreign, 0x2a00007u);
    EXPECT_EQ(system.Find(child)->kind, NativeWindowKind::Child);

    // No foreign window is listed under this id, so both the size query and the child creation
    // must fail.
    EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(std::uintptr_t{0x999}), &parent));
    EXPECT_EQ(Make(WS_CHILD | WS_VISIBLE, reinterpret_cast<HWND>(std::uintptr_t{0x999})), nullptr);
}

TEST_F(WindowTest, MessagesComeInWin32Order) {
    const HWND window = Make();
    // Takes the paint request that creation left, so the one seen below comes from MarkForPaint.
    Drain();
    // The requests are made out of order so that the result shows priority, not arrival: posted
    // message, input, quit, paint, then timer.
    SetTimer(window, 3, 0, nullptr);
    MarkForPaint(window);
    PostQuitMessage(5);
    PostMessageA(window, WM_USER, 1, 2);
    DeliverNativeMessage(window, WM_KEYDOWN, 65, 0);
    MSG msg;
    std::vector<UINT> order;
    for (int i = 0; i < 5 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 5u);
        }
        // Dispatching validates the paint; otherwise the fifth message would be WM_PAINT again and
        // the timer would never show.
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(WindowTest, PaintRepeatsUntilValidated) {
    const HWND window = Make();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    (void)window;
}

TEST_F(WindowTest, GetMessageWaitsForTheTimerAndFiltersByWindow) {
    const HWND first = Make();
    const HWND second = Make();
    Drain();
    // Queued before the timer is set, yet the wait on the first window must pass over it and leave
    // it for the unfiltered call at the end.
    PostMessageA(second, WM_USER, 0, 0);
    SetTimer(first, 1, 30, nullptr);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, first, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, first);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_TRUE(KillTimer(first, 1));
    EXPECT_FALSE(KillTimer(first, 1));
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER);
}

TEST_F(WindowTest, GetMessageReportsQuitAndBadWindows) {
    MSG msg;
    // The result has three values: 1 for a message, 0 for WM_QUIT and -1 for a bad window, so a
    // loop that only tests for nonzero would run on after an error.
    EXPECT_EQ(GetMessageA(&msg, reinterpret_cast<HWND>(std::uintptr_t{0x1234}), 0, 0), -1);
    PostQuitMessage(0);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(std::uintptr_t{0x1234}), WM_USER, 0, 0));
}

TEST_F(WindowTest, DestroyTakesOwnedWindowsAndTheirMessages) {
    const HWND owner = Make(WS_POPUP | WS_VISIBLE);
    const HWND owned = Make(WS_POPUP | WS_VISIBLE, owner);
    Drain();
    // This message and the timer, due at once, must both vanish with the owned window, which the
    // empty Drain below shows.
    PostMessageA(owned, WM_USER, 0, 0);
    SetTimer(owned, 7, 0, nullptr);
    received.clear();
    EXPECT_TRUE(DestroyWindow(owner));
    EXPECT_EQ(received, (std::vector<UINT>{WM_DESTROY, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(IsWindow(owned));
    EXPECT_TRUE(system.Find(owner)->destroyed);
    EXPECT_TRUE(system.Find(owned)->destroyed);
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(DestroyWindow(owner));
}

TEST_F(WindowTest, NativeDestructionSendsDestroyAndEndsTheWait) {
    const HWND window = Make();
    Drain();
    received.clear();
    NativeWindowDestroyed(window);
    EXPECT_EQ(received, std::vector<UINT>{WM_DESTROY});
    EXPECT_FALSE(IsWindow(window));
    MSG msg;
    // Waiting on a window that is gone has to return an error, since no message could ever end the
    // wait.
    EXPECT_EQ(GetMessageA(&msg, window, 0, 0), -1);
}

TEST_F(WindowTest, DefaultProcedureClosesAndSetsTheClassCursor) {
    const HWND window = Make();
    SetCursor(nullptr);
    EXPECT_FALSE(system.cursorVisible);
    EXPECT_EQ(DefWindowProcA(window, WM_SETCURSOR, 0, 0), TRUE);
    EXPECT_TRUE(system.cursorVisible);
    received.clear();
    // The low four bits of a WM_SYSCOMMAND wParam belong to the system, so the command must be
    // compared after masking them: SC_CLOSE | 2 still closes.
    DefWindowProcA(window, WM_SYSCOMMAND, SC_CLOSE | 2, 0);
    EXPECT_EQ(received, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, FindWindowLooksAtTopLevelWindowsByClassAndTitle) {
    EXPECT_EQ(FindWindowA("Rillmont SS", nullptr), nullptr);
    // Class and title both match, but an entry whose last field is false is not found; the next
    // entry, with true, is.
    system.foreignWindows.push_back({0x500001, "Rillmont SS", "Rillmont SS", 10, 10, false});
    EXPECT_EQ(FindWindowA("Rillmont SS", nullptr), nullptr);
    system.foreignWindows.push_back(
        {0x600001, "Fernmoor", "Fernmoor 3D Screensaver Configuration", 10, 10, true});
    EXPECT_EQ(FindWindowA(nullptr, "fernmoor 3d screensaver configuration"),
              reinterpret_cast<HWND>(std::uintptr_t{0x600001}));

    const HWND top = Make();
    EXPECT_EQ(FindWindowA("RILLMONT SS", nullptr), top);
    EXPECT_EQ(FindWindowA("Rillmont SS", "Other"), nullptr);
    // Removes every other candidate, so that the final search can fail only because the remaining
    // window is a child.
    system.foreignWindows.clear();
    DestroyWindow(top);
    system.foreignWindows.push_back({0x2a00007, "Desk", "Display", 152, 112, true});
    Make(WS_CHILD | WS_VISIBLE, reinterpret_cast<HWND>(std::uintptr_t{0x2a00007}));
    EXPECT_EQ(FindWindowA("Rillmont SS", nullptr), nullptr);
}

TEST_F(WindowTest, CloseSignalPostsCloseToTheFirstWindow) {
    ASSERT_TRUE(InstallCloseSignals());
    const HWND first = Make();
    Make();
    Drain();
    std::raise(SIGTERM);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_EQ(msg.hwnd, first);

    ResetWindowState();
    // The handlers outlive the reset, or SIGHUP would end the process. With no window left to
    // close, the signal ends the message loop instead.
    std::raise(SIGHUP);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
}

TEST_F(WindowTest, MonitorsComeFromTheWindowSystemPrimaryFirst) {
    MonitorInfo second = {};
    std::snprintf(second.name, sizeof second.name, "DP-2");
    std::snprintf(second.description, sizeof second.description, "Right");
    // The mode below is derived from this rectangle: position 1024, width 2304 - 1024 = 1280,
    // height 1024.
    second.rect = {1024, 0, 2304, 1024};
    system.monitors.push_back(second);

    DISPLAY_DEVICEA device = {};
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &device, 0));
    EXPECT_EQ(device.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
    ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 1, &device, 0));
    EXPECT_EQ(device.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
    EXPECT_STREQ(device.DeviceName, "DP-2");
    EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 2, &device, 0));

    DISPLAY_DEVICEA monitor = {};
    ASSERT_TRUE(EnumDisplayDevicesA("DP-2", 0, &monitor, 0));
    EXPECT_STREQ(monitor.DeviceString, "Right");
    EXPECT_FALSE(EnumDisplayDevicesA("DP-2", 1, &monitor, 0));
    EXPECT_FALSE(EnumDisplayDevicesA("DP-9", 0, &monitor, 0));

    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsA("DP-2", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmSize, 148);
    EXPECT_EQ(mode.dmPosition.x, 1024);
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_EQ(mode.dmPelsHeight, 1024u);
    EXPECT_FALSE(EnumDisplaySettingsA("DP-9", ENUM_CURRENT_SETTINGS, &mode));

    const RECT right = {1024, 0, 2304, 1024};
    const RECT nowhere = {5000, 5000, 5100, 5100};
    const HMONITOR rightMonitor = MonitorFromRect(&right, MONITOR_DEFAULTTONULL);
    EXPECT_NE(rightMonitor, nullptr);
    EXPECT_NE(rightMonitor, MonitorFromRect(&system.monitors[0].rect, MONITOR_DEFAULTTONULL));
    EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL), nullptr);
}

TEST_F(WindowTest, DesktopCoordinatesPutThePrimaryMonitorAtTheOrigin) {
    // The primary monitor's native left edge is 400, and desktop x is native x minus that: LEFT at
    // 0 becomes -400, the primary becomes 0 with width 1024 - 400 = 624.
    system.monitors[0].rect = {400, 0, 1024, 768};
    MonitorInfo left = {};
    std::snprintf(left.name, sizeof left.name, "LEFT");
    left.rect = {0, 0, 400, 768};
    system.monitors.push_back(left);

    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsA("LEFT", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPosition.x, -400);
    ASSERT_TRUE(EnumDisplaySettingsA("screen-0", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPosition.x, 0);
    EXPECT_EQ(mode.dmPelsWidth, 624u);

    const HWND top = CreateWindowExA(WS_EX_TOPMOST, "Rillmont SS", "", WS_POPUP | WS_VISIBLE, -400, 0, 400,
                                     768, nullptr, nullptr, nullptr, nullptr);
    // Creation converts the other way: desktop -400 + 400 = native 0.
    EXPECT_EQ(system.Find(top)->rect.left, 0);
    const HWND child = Make(WS_CHILD | WS_VISIBLE, top);
    // A child's position is relative to its parent, so 10 stays 10 and is not shifted to 410.
    EXPECT_EQ(system.Find(child)->rect.left, 10);
    ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, 624, 768, 0));
    EXPECT_EQ(system.Find(top)->rect.left, 400);
}

} // namespace
