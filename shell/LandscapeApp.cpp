#include "shell/LandscapeApp.h"

LandscapeApp::LandscapeApp() = default;

LRESULT LandscapeApp::DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

int LandscapeApp::Cleanup() {
    return 0;
}
