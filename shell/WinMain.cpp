// The process-wide objects, built before WinMain in this order, and the entry point.
#include "shell/WinMain.h"
#include "shell/LandscapeApp.h"

LandscapeApp Application;

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    Application.deviceList.createDirect3D = Direct3DCreate8;
    Application.Startup(instance);
    Application.Dispatch();
    return Application.errorShown ? 1 : 0;
}
