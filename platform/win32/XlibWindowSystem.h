// The window system of the program, on Xlib and XRandR: managed windows with a title
// bar, override-redirect full-screen windows that take the keyboard and the pointer,
// children of other programs' windows, events read from the X connection, monitors
// from RandR (the whole screen when it reports none), and other programs' top-level
// windows found by WM_CLASS and title.
#pragma once

#include "platform/win32/WindowSystem.h"

#include <memory>

class XlibWindowSystem : public WindowSystem {
public:
    XlibWindowSystem();
    ~XlibWindowSystem() override;
    XlibWindowSystem(const XlibWindowSystem&) = delete;
    XlibWindowSystem& operator=(const XlibWindowSystem&) = delete;

    // Connects to the display named by DISPLAY; false when there is none.
    bool Open();

    bool CreateWindow(const NativeWindowRequest& request) override;
    void DestroyWindow(HWND window) override;
    bool MoveWindow(HWND window, const RECT& rect) override;
    bool ForeignClientSize(std::uint64_t foreign, int* width, int* height) override;
    std::uint64_t FindForeignWindow(const char* className, const char* title) override;
    int Monitors(MonitorInfo* out, int capacity) override;
    void ShowCursor(bool visible) override;
    void PutImage(HWND window, int x, int y, int width, int height, const std::uint32_t* pixels) override;
    void Pump() override;
    void Wait(int timeoutMs, int wakeFd) override;
    bool Native(HWND window, void** display, unsigned long* nativeWindow) override;
    void BeginModal() override;
    void EndModal() override;

private:
    struct State;
    std::unique_ptr<State> state;
};
