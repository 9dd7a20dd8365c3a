// The X window behind an HWND. The shell registers a resolver at start-up; CreateDevice
// draws into the resolved window, and with no window (or none resolved) the device is
// headless (EGL surfaceless).
#pragma once

#include "platform/win32/Win32Types.h"

struct NativeWindow {
    void* display;        // Display*
    unsigned long window; // Window
};

using NativeWindowResolver = bool (*)(HWND, NativeWindow*);

// NULL removes the resolver.
void SetNativeWindowResolver(NativeWindowResolver resolver);
// False when no resolver is registered or it does not know the window.
bool ResolveNativeWindow(HWND window, NativeWindow* native);
