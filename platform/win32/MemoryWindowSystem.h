// A window system in memory, for tests and for the time before a display is opened:
// it records the windows made and the pixels shown, reports the monitors and other
// programs' windows it is given, and never waits on anything but the wake descriptor.
#pragma once

#include "platform/win32/WindowSystem.h"

#include <string>
#include <vector>

class MemoryWindowSystem : public WindowSystem {
public:
    struct Window {
        HWND handle;
        std::string className;
        std::string title;
        NativeWindowKind kind;
        RECT rect;
        HWND parent;
        std::uint64_t foreign;
        bool destroyed;
    };
    struct ForeignWindow {
        std::uint64_t id;
        std::string className;
        std::string title;
        int width, height;
        bool topLevel;
    };
    struct Image {
        HWND window;
        int x, y, width, height;
        std::vector<std::uint32_t> pixels;
    };

    MemoryWindowSystem();

    bool CreateWindow(const NativeWindowRequest& request) override;
    void DestroyWindow(HWND window) override;
    bool MoveWindow(HWND window, const RECT& rect) override;
    bool ForeignClientSize(std::uint64_t foreign, int* width, int* height) override;
    std::uint64_t FindForeignWindow(const char* className, const char* title) override;
    int Monitors(MonitorInfo* out, int capacity) override;
    void ShowCursor(bool visible) override;
    void PutImage(HWND window, int x, int y, int width, int height, const std::uint32_t* pixels) override;
    void Pump() override {}
    void Wait(int timeoutMs, int wakeFd) override;
    bool Native(HWND, void**, unsigned long*) override { return false; }
    void BeginModal() override { ++modalDepth; }
    void EndModal() override { --modalDepth; }

    const Window* Find(HWND window) const;

    std::vector<Window> windows;
    std::vector<ForeignWindow> foreignWindows;
    std::vector<MonitorInfo> monitors; // one 1024 x 768 primary to begin with
    std::vector<Image> images;
    bool cursorVisible = true;
    std::vector<NativeWindowKind> refusedKinds; // windows of these kinds fail to appear
    int modalDepth = 0;
};
