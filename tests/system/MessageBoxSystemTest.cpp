// The GTK message box of the program over a full-screen saver window on a private Xvfb:
// the grabs are let go of while it shows, it can be seen, a close signal ends it, and
// the grabs come back after it.
#include "SystemProcess.h"

#include "platform/win32/GtkMessageBox.h"
#include "platform/win32/Window.h"
#include "platform/win32/XlibWindowSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Tries the grab and lets go of it at once. A grab held by another client makes XGrabKeyboard
// fail, but one held by the same client would be renewed, so display must be a different
// connection from the saver's.
bool KeyboardFree(Display* display) {
    const bool free = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                    CurrentTime) == GrabSuccess;
    XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return free;
}

// Searches depth first, the window before its children, and stops at the first hit. The title
// alone is not enough: a window may carry it before it is mapped, so it must be viewable too.
bool ViewableWindowTitled(Display* display, Window window, const char* title) {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(display, window, &attributes);
        found = std::string(name) == title && attributes.map_state == IsViewable;
        XFree(name);
    }
    for (unsigned int i = 0; i < count && !found; ++i)
        found = ViewableWindowTitled(display, children[i], title);
    if (children) XFree(children);
    return found;
}

// True when the root's child holding a window titled title is stacked above saver.
bool StackedAbove(Display* display, Window saver, const char* title) {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    // XQueryTree lists children from bottom to top, so a higher index is higher on the screen. The
    // saver at 0 and the box at 2 give true; a missing one stays at -1 and gives false.
    int saverAt = -1;
    int boxAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == saver) saverAt = static_cast<int>(i);
        if (ViewableWindowTitled(display, children[i], title)) boxAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    return saverAt >= 0 && boxAt > saverAt;
}

TEST(MessageBoxSystemTest, StandsAboveTheFullScreenSaverAndEndsOnACloseSignal) {
    XvfbServer xvfb;
    START_XVFB_OR_STOP(xvfb);
    // Set before this process opens a display, so that code which takes its server from DISPLAY
    // reaches the private one.
    setenv("DISPLAY", xvfb.name.c_str(), 1);
    XlibWindowSystem windows;
    ASSERT_TRUE(windows.Open());
    SetWindowSystem(&windows);
    ASSERT_TRUE(InstallCloseSignals());
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PlainProc;
    windowClass.lpszClassName = "Rillmont SS";
    RegisterClassA(&windowClass);
    const HWND saver = CreateWindowExA(WS_EX_TOPMOST, "Rillmont SS", "Rillmont SS", WS_POPUP | WS_VISIBLE, 0,
                                       0, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(saver, nullptr);

    Display* observer = XOpenDisplay(xvfb.name.c_str());
    ASSERT_NE(observer, nullptr);
    EXPECT_FALSE(KeyboardFree(observer)) << "the saver holds the keyboard";

    void* nativeDisplay = nullptr;
    unsigned long saverWindow = 0;
    ASSERT_TRUE(windows.Native(saver, &nativeDisplay, &saverWindow));
    std::atomic<bool> seen{false};
    std::atomic<bool> above{false};
    std::atomic<bool> freeWhileShown{false};
    // The message box call blocks the main thread, so a second thread looks on, over a connection
    // of its own. It waits up to 250 times 20 ms, 5 s.
    std::thread watcher([&] {
        Display* display = XOpenDisplay(xvfb.name.c_str());
        for (int i = 0; i < 250 && !seen; ++i) {
            std::this_thread::sleep_for(20ms);
            seen = ViewableWindowTitled(display, DefaultRootWindow(display), "Error!");
        }
        above = StackedAbove(display, saverWindow, "Error!");
        freeWhileShown = KeyboardFree(display);
        XCloseDisplay(display);
        // Comes after the checks, which need the box still open, and is sent even when the box was
        // never seen, so that the main thread is not left waiting.
        kill(getpid(), SIGTERM);
    });
    EXPECT_EQ(GtkMessageBoxHost(saver, "Cant get Desktop DisplayMode.", "Error!", MB_ICONERROR), IDOK);
    watcher.join();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(above);
    EXPECT_TRUE(freeWhileShown);
    EXPECT_FALSE(KeyboardFree(observer)) << "the grabs are taken again";

    // The signal that ended the box must also reach the saver as WM_CLOSE; the filter lets no
    // other message through.
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE))
        << "the signal still closes the saver";
    EXPECT_EQ(msg.hwnd, saver);
    XCloseDisplay(observer);
    ResetWindowState();
    // windows is a local object, so the pointer to it is withdrawn before it goes out of scope.
    SetWindowSystem(nullptr);
}

} // namespace
