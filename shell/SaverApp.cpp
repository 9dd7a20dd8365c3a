#include "shell/SaverApp.h"

#include "platform/win32/Process.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

SaverApp* CurrentSaverApp = nullptr;

SaverApp::SaverApp() : clock(timeGetTime) {
    CurrentSaverApp = this;
    deviceList.log = &log;
}

void SaverApp::SetDefaults() {}
void SaverApp::ReadExtraSettings() {}
void SaverApp::WriteExtraSettings() {}
void SaverApp::ResetExtraSettings() {}
void SaverApp::InitExtraControls(HWND) {}

int SaverApp::ExtraControlMessage(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

LRESULT SaverApp::DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void SaverApp::StartSound() {}
void SaverApp::StopSound() {}

HRESULT SaverApp::CheckDeviceCaps() {
    return S_OK;
}

int SaverApp::LoadScene(IDirect3DDevice8*) {
    return 0;
}

int SaverApp::AfterSceneLoad(IDirect3DDevice8*) {
    return 0;
}

int SaverApp::Cleanup() {
    return 0;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The window number at text: decimal, or hexadecimal after "0x". A number beyond 32
// bits is no window.
HWND ParseWindowNumber(const char* text) {
    std::uint64_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexValue(text[2]) >= 0) {
        for (const char* p = text + 2; HexValue(*p) >= 0; ++p) {
            value = value * 16 + static_cast<std::uint64_t>(HexValue(*p));
            if (value > 0xFFFFFFFFu) return nullptr;
        }
    } else {
        for (const char* p = text; IsDigit(*p); ++p) {
            value = value * 10 + static_cast<std::uint64_t>(*p - '0');
            if (value > 0xFFFFFFFFu) return nullptr;
        }
    }
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
}

} // namespace

SaverMode SaverApp::ParseCommandLine(const char* commandLine) {
    parentWindow = nullptr;
    const char* p = commandLine ? commandLine : "";
    if (*p == '"') {
        ++p;
        while (*p && *p != '"')
            ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ')
            ++p;
        if (*p) ++p;
    }
    while (*p && *p != '/' && *p != '-')
        ++p;
    if (!*p) return SaverMode::Configure;

    const char letter = p[1];
    SaverMode result;
    switch (letter) {
    case 'A':
    case 'a':
        result = SaverMode::ChangePassword;
        break;
    case 'C':
    case 'c':
        result = SaverMode::Configure;
        break;
    case 'P':
    case 'p':
        result = SaverMode::Preview;
        break;
    case 'T':
    case 't':
        return SaverMode::WindowedTest;
    default:
        return SaverMode::FullScreen;
    }
    const char* number = p + 2;
    while (*number && !IsDigit(*number))
        ++number;
    if (*number) parentWindow = ParseWindowNumber(number);
    return result;
}

void SaverApp::ReadHiddenSwitches() {
    if (const char* folder = std::getenv("FERNMOOR_LOG"); folder && *folder) {
        loggingSwitch = true;
        logFolder = folder;
    }
    if (const char* windowed = std::getenv("FERNMOOR_WINDOWED");
        windowed && std::strcmp(windowed, "1") == 0) {
        windowedDevelopment = true;
    }
}

std::string InstanceLockPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && runtime[0] == '/' ? std::string(runtime) : registry::MadeFolder();
    if (folder.empty()) return {}; // nowhere to keep a lock: only the windows are looked for
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::replace(display.begin(), display.end(), '/', '_');
    return folder + "/fernmoor-" + display + ".lock";
}

namespace {

// The windows alone leave a moment between two starts in which neither instance sees the
// other; the lock does not. The modes that make a top-level window keep it; the preview
// and the password change make none, so they only ask, as they are refused beside a saver
// but keep no other instance from starting.
bool AnotherInstanceRuns(SaverMode mode, InstanceLock& lock) {
    const bool keep = mode != SaverMode::Preview && mode != SaverMode::ChangePassword;
    return !lock.Take(InstanceLockPath(), keep) || FindWindowA("Rillmont SS", nullptr) != nullptr ||
           FindWindowA(nullptr, "Fernmoor 3D Screensaver Configuration") != nullptr;
}

} // namespace

void SaverApp::Startup(HINSTANCE moduleInstance) {
    SetDefaults();
    ReadHiddenSwitches();
    instance = moduleInstance;
    mode = ParseCommandLine(GetCommandLineA());
    if (windowedDevelopment) mode = SaverMode::FullScreen;

    // Looked for before the log is opened, so that a refused instance leaves the running
    // one's log alone.
    mayRun = !AnotherInstanceRuns(mode, instanceLock);
    if (!mayRun) return;

    log.enabled = loggingSwitch;
    const char* logName = nullptr;
    if (mode == SaverMode::Preview || mode == SaverMode::WindowedTest || mode == SaverMode::FullScreen) {
        logName = "Saver_Log.txt";
    } else if (mode == SaverMode::Configure) {
        logName = "Config_Log.txt";
    }
    if (logName) log.Open((logFolder.empty() ? std::string(logName) : logFolder + "/" + logName).c_str());

    mayRun = deviceList.Create() == 0;
    if (!mayRun) {
        errorShown = true;
        return;
    }
    CheckDeviceCaps();
    EnumerateMonitors();
    if (mode == SaverMode::Preview || mode == SaverMode::WindowedTest || mode == SaverMode::FullScreen) {
        // A host that stops the saver with a signal gets the same orderly end as a closed window.
        InstallCloseSignals();
        if (FAILED(CreateSaverWindows())) log.Write("Cannot create Saver Window!");
        log.Write("Create Saver Window complete");
    }
    if (mode == SaverMode::Preview) WaitForPreviewStart();
}

// The preview handles its window's messages for about half a second before the run.
// Without a window there is nothing to wait for; a window that goes away ends the wait
// as WM_QUIT does.
void SaverApp::WaitForPreviewStart() {
    if (!mainWindow) return;
    previewWait = 1;
    PostMessageA(mainWindow, WM_USER, 0, 0);
    MSG msg;
    while (previewWait) {
        if (GetMessageA(&msg, mainWindow, 0, 0) <= 0) {
            PostQuitMessage(0);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int SaverApp::Dispatch() {
    if (!mayRun) return 0;
    switch (mode) {
    case SaverMode::Configure:
        ShowConfigDialog();
        break;
    case SaverMode::ChangePassword:
        ChangePassword();
        break;
    case SaverMode::Preview:
    case SaverMode::WindowedTest:
    case SaverMode::FullScreen:
        ReadSettings(settings);
        ReadExtraSettings();
        deviceList.SelectMode(settings.Width, settings.Height, settings.BitCount, settings.FSAA);
        settings.Width = static_cast<std::int32_t>(deviceList.width);
        settings.Height = static_cast<std::int32_t>(deviceList.height);
        settings.BitCount = FormatBits(deviceList.backBufferFormat);
        settings.FSAA = static_cast<std::int32_t>(deviceList.multisampleType);
        Run();
        Shutdown();
        DestroyWindow(mainWindow);
        break;
    }
    return 0;
}
