// Rebuilds the Windows command line from the arguments and enters WinMain.
#include "platform/win32/Process.h"
#include "platform/win32/Resources.h"
#include "platform/win32/Window.h"
#include "shell/WinMain.h"

int main(int argc, char** argv) {
    SetCommandLineFromArguments(argc, argv);
    InstallCloseSignals();
    return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), 1);
}
