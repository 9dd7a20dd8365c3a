// The running saver: the run loop, the frame step with its lost-device path, the
// interrupt on user activity with the Windows 9x password check, and the shutdown.
#include "shell/SaverApp.h"

#include "core/TextureManager.h"

#include "platform/win32/Library.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Process.h"
#include "platform/win32/Registry.h"

namespace {

using ChangePasswordFunction = DWORD (*)(LPCSTR provider, HWND parent, DWORD reserved1, DWORD reserved2);

} // namespace

int SaverApp::Run() {
    // A preview without its window has nothing to show and nothing could end it.
    if (mode == SaverMode::Preview && !mainWindow) return 0;
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    windows9x = version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 1 : 0;
    if (mode == SaverMode::FullScreen && windows9x) LoadPasswordCheck();
    if (mode != SaverMode::Preview) {
        // Without a window there is no device either, and the user hears why.
        const int created = mainWindow ? CreateDevice(mainWindow) : 2;
        if (created != 0) {
            MessageBoxA(mainWindow,
                        created == 1 ? "Cant get Desktop DisplayMode."
                                     : "Could not find any compatible Direct3D\n"
                                       "devices.",
                        "Error!", MB_ICONERROR);
            errorShown = true;
            return 0;
        }
        LoadDigitTextures(device);
        LoadScene(device);
        AfterSceneLoad(device);
        StartSound();
        log.Write("All Data Was Loaded.");
    }

    SetTimer(mainWindow, kFpsTimer, 1000, nullptr);
    // A close that arrived before the loop (during the preview wait) stays in force.
    lastFrameTime = clock();
    MSG msg = {};
    while (msg.message != WM_QUIT && !quit) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (mode != SaverMode::Preview) {
            StepFrame();
        } else if (!quit) {
            WaitMessage();
        }
    }
    return 0;
}

// On Windows 9x a screen-saver password guards the full-screen saver when
// "ScreenSaveUsePassword" is set; its check comes from the system's password component.
void SaverApp::LoadPasswordCheck() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    DWORD usePassword = 0;
    DWORD size = sizeof usePassword;
    if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr,
                         reinterpret_cast<LPBYTE>(&usePassword), &size) == ERROR_SUCCESS &&
        usePassword != 0) {
        passwordModule = LoadSystemLibraryA("PASSWORD.CPL");
        if (passwordModule) {
            passwordFunction = reinterpret_cast<VerifyPasswordFunction>(
                GetProcAddress(passwordModule, "VerifyScreenSavePwd"));
        }
    }
    RegCloseKey(key);
}

HRESULT SaverApp::StepFrame() {
    if (!device) return E_FAIL;
    const float measured = static_cast<float>(static_cast<double>(clock()) - lastFrameTime);
    lastFrameTime = clock();
    const float elapsed = measured < 0.0f ? 0.0f : measured;

    const HRESULT cooperative = device->TestCooperativeLevel();
    if (cooperative == D3DERR_DEVICENOTRESET) return RestoreDevice();
    if (FAILED(cooperative)) return cooperative;

    UpdateFrame(device, elapsed);
    RenderFrame(device);
    frameParity = 1 - frameParity;
    ++frameCounter;
    return S_OK;
}

// A device that can be reset is reset and its state set again; the frame is skipped.
// A refused reset is tried again at the next idle moment, logged only the first time.
HRESULT SaverApp::RestoreDevice() {
    if (!resetPending) {
        log.Write("Device was lost.");
        log.Write("Try to restore.");
        resetPending = true;
    }
    if (FAILED(ResetDevice())) return D3DERR_DEVICENOTRESET;
    resetPending = false;
    frameParity = 1;
    log.Write("Restore state to complete.");
    log.Write("");
    lastFrameTime = clock();
    return D3DERR_DEVICENOTRESET;
}

int SaverApp::Interrupt() {
    if (mode != SaverMode::FullScreen && mode != SaverMode::WindowedTest) return 0;
    if (mode == SaverMode::FullScreen && windows9x && passwordFunction) {
        if (frameParity == 0 && device) device->Present(nullptr, nullptr, nullptr, nullptr);
        if (!passwordFunction(mainWindow)) {
            SetCursor(nullptr);
            mouseMoveAllowance = 0;
            frameParity = 1;
            lastFrameTime = clock();
            return 0;
        }
    }
    Shutdown();
    return 1;
}

void SaverApp::Shutdown() {
    if (shutDown) return;
    shutDown = true;
    StopSound();
    if (device) {
        D3DGAMMARAMP ramp;
        for (int i = 0; i < 256; ++i) {
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(256 * i);
        }
        device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    }
    ReleaseTextures();
    Cleanup();
    ReleaseDevice();
    KillTimer(mainWindow, kFpsTimer);
    if (passwordModule) {
        FreeLibrary(passwordModule);
        passwordModule = nullptr;
        passwordFunction = nullptr;
    }
    quit = true;
    log.Close();
}

void SaverApp::ChangePassword() {
    const HMODULE module = LoadSystemLibraryA("MPR.DLL");
    if (!module) return;
    if (const auto change =
            reinterpret_cast<ChangePasswordFunction>(GetProcAddress(module, "PwdChangePasswordA"))) {
        change("SCRSAVE", parentWindow, 0, 0);
    }
    FreeLibrary(module);
}

int SaverApp::ReleaseTextures() {
    Textures.ReleaseAll();
    return 0;
}

// The field is cleared before the release, so nothing reached during it sees a device
// that is going away.
int SaverApp::ReleaseDevice() {
    if (IDirect3DDevice8* released = device) {
        device = nullptr;
        released->Release();
    }
    if (IDirect3D8* released = deviceList.direct3D) {
        deviceList.direct3D = nullptr;
        released->Release();
    }
    return 0;
}
