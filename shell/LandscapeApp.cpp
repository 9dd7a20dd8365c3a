#include "shell/LandscapeApp.h"

LandscapeApp::LandscapeApp() = default;

LRESULT LandscapeApp::DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The grass's cell buffers belong to the device, which goes after this.
int LandscapeApp::Cleanup() {
    Grass.Release();
    return 0;
}
