// The program's start: the Windows command line rebuilt from the arguments, the X
// display as the window system, GTK message boxes, the X window behind each saver
// window for the device, then WinMain.
#include "platform/d3d8/NativeWindow.h"
#include "platform/win32/GtkMessageBox.h"
#include "platform/win32/Process.h"
#include "platform/win32/Resources.h"
#include "platform/win32/Window.h"
#include "platform/win32/XlibWindowSystem.h"
#include "shell/WinMain.h"

#include <cstdio>

namespace {

bool ResolveSaverWindow(HWND window, NativeWindow* native) {
    return CurrentWindowSystem().Native(window, &native->display, &native->window);
}

} // namespace

int main(int argc, char** argv) {
    SetCommandLineFromArguments(argc, argv);
    XlibWindowSystem windows;
    if (!windows.Open()) {
        std::fprintf(stderr, "fernmoor: cannot open the X display\n");
        return 1;
    }
    SetWindowSystem(&windows);
    SetMessageBoxHost(GtkMessageBoxHost);
    SetNativeWindowResolver(ResolveSaverWindow);
    const int status = WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), 1);
    SetNativeWindowResolver(nullptr);
    SetMessageBoxHost(nullptr);
    SetWindowSystem(nullptr);
    return status;
}
