// The native side of the window layer: a WindowSystem makes and destroys the real
// windows, translates their events into window messages, waits for events, lists the
// monitors, finds other programs' windows and shows pixels. XlibWindowSystem serves
// the program, MemoryWindowSystem the tests; Window.cpp keeps the rest.
#pragma once

#include "platform/win32/Window.h"

#include <cstdint>

enum class NativeWindowKind {
    Ordinary,   // a managed top-level window with a title bar
    FullScreen, // an override-redirect window with keyboard and pointer grabbed
    Child,      // a child of one of ours or of another program's window
};

struct NativeWindowRequest {
    HWND window;
    const char* className;
    const char* title;
    NativeWindowKind kind;
    RECT rect;             // in the parent's coordinates, or the screen's
    HWND parent;           // one of ours, or null
    std::uint64_t foreign; // another program's window id, or 0
};

struct MonitorInfo {
    char name[32];
    char description[128];
    RECT rect;
    bool primary;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    virtual bool CreateWindow(const NativeWindowRequest& request) = 0;
    virtual void DestroyWindow(HWND window) = 0;
    virtual bool MoveWindow(HWND window, const RECT& rect) = 0;
    // The client size of another program's window; false when there is no such window.
    virtual bool ForeignClientSize(std::uint64_t foreign, int* width, int* height) = 0;
    // Another program's top-level window with this class and title (null matches any), or 0.
    virtual std::uint64_t FindForeignWindow(const char* className, const char* title) = 0;
    // At least one entry, the primary first.
    virtual int Monitors(MonitorInfo* out, int capacity) = 0;
    virtual void ShowCursor(bool visible) = 0;
    // Shows width x height pixels (0xAARRGGBB rows, top first) at x, y of the window.
    virtual void PutImage(HWND window, int x, int y, int width, int height, const std::uint32_t* pixels) = 0;
    // Hands the events that have arrived to DeliverNativeMessage and MarkForPaint.
    virtual void Pump() = 0;
    // Sleeps until a native event arrives, wakeFd becomes readable or timeoutMs passes
    // (-1: no limit).
    virtual void Wait(int timeoutMs, int wakeFd) = 0;
    // The Xlib display and window behind one of ours; false for a window system without them.
    virtual bool Native(HWND window, void** display, unsigned long* nativeWindow) = 0;
    // Around a modal message box: let go of the grabs and step aside, then take them again.
    virtual void BeginModal() = 0;
    virtual void EndModal() = 0;
};

// The window system in use (a MemoryWindowSystem until one is installed).
WindowSystem& CurrentWindowSystem();
// Installs system (null: the built-in memory one) and returns the one it replaces;
// the caller keeps ownership.
WindowSystem* SetWindowSystem(WindowSystem* system);

// Windows places its primary monitor at the origin of the desktop; X places the screen
// there. This is the primary monitor's top-left corner on the X screen, which the
// layer adds to the positions of top-level windows and takes from monitor positions.
POINT DesktopOrigin();

// Called by window systems: a translated input or state message for one of our windows,
// a window that needs painting, a window gone from under us, a new client size.
void DeliverNativeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void MarkForPaint(HWND window);
void NativeWindowDestroyed(HWND window);
void NativeWindowResized(HWND window, int width, int height);
