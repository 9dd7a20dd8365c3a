// The screen-saver frame: the mode from the command line, the windows, the settings,
// the Direct3D enumeration and device, frame timing and the log. Everything particular
// to the show is reached through the table of virtual hooks, which LandscapeApp fills.
#pragma once

#include "core/LogFile.h"
#include "core/Records.h"
#include "platform/d3d8/D3D8.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/InstanceLock.h"
#include "platform/win32/Window.h"
#include "shell/DeviceList.h"
#include "shell/SaverSettings.h"

#include <cstdint>
#include <string>

enum class SaverMode : std::int32_t {
    Configure = 0,
    Preview = 1,
    FullScreen = 2,
    WindowedTest = 3,
    ChangePassword = 4,
};

struct MonitorEntry {
    char adapterText[128];
    char monitorText[128];
    HMONITOR monitor;
    RECT rect;
    HWND saverWindow;
};

// The password check of Windows 9x: non-zero when the password was accepted.
using VerifyPasswordFunction = BOOL (*)(HWND window);

class SaverApp {
public:
    static constexpr int kMaxMonitors = 9;
    static constexpr int kGlyphCount = 15;
    static constexpr UINT_PTR kPreviewWaitTimer = 1;
    static constexpr UINT_PTR kFpsTimer = 7;

    SaverApp();

    // The hook table, in this order.
    virtual void SetDefaults();
    virtual void ReadExtraSettings();
    virtual void WriteExtraSettings();
    virtual void ResetExtraSettings();
    virtual void InitExtraControls(HWND dialog);
    virtual int ExtraControlMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void StartSound();
    virtual void StopSound();
    virtual HRESULT CheckDeviceCaps();
    virtual int SetDeviceState(IDirect3DDevice8* device);
    virtual int ShowLoadingScreen(IDirect3DDevice8* device);
    virtual int LoadScene(IDirect3DDevice8* device);
    virtual int AfterSceneLoad(IDirect3DDevice8* device);
    virtual int UpdateFrame(IDirect3DDevice8* device, float elapsed);
    virtual int RenderFrame(IDirect3DDevice8* device);
    virtual int Cleanup();

    // Start-up and dispatch.
    void Startup(HINSTANCE instance);
    int Dispatch();
    SaverMode ParseCommandLine(const char* commandLine);

    // The settings in the registry.
    void ReadSettings(SaverSettings& settings);
    void WriteSettings(const SaverSettings& settings);
    // A save that failed: said on stderr and in the log, and kept in saveFailure.
    void ReportSaveFailure(const char* what);
    // The hidden run-time switches: FERNMOOR_LOG=DIR turns logging on with its file in
    // DIR; FERNMOOR_WINDOWED=1 turns the windowed development switch on.
    void ReadHiddenSwitches();

    // The device (shell/DeviceSetup.cpp): 0, 1 without the desktop mode, 2 without any device.
    int CreateDevice(HWND window);
    // Reset of a device that reports D3DERR_DEVICENOTRESET; the Reset's result.
    HRESULT ResetDevice();
    // Around a reset, beside the hook table: the show lets go of the default-pool objects it
    // made on the device itself, and makes them again once the reset has succeeded.
    virtual void InvalidateDeviceObjects() {}
    virtual void RestoreDeviceObjects(IDirect3DDevice8*) {}

    // The run.
    int Run();
    HRESULT StepFrame();
    int Interrupt();
    void Shutdown();
    void ChangePassword();
    int ReleaseTextures();
    int ReleaseDevice();

    // The windows.
    void EnumerateMonitors();
    HRESULT CreateSaverWindows();
    LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The configuration dialog and the About box (shell/ConfigDialog.cpp).
    INT_PTR ShowConfigDialog();
    INT_PTR ConfigDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void SetConfigControls(HWND dialog);
    INT_PTR ShowAboutDialog();
    INT_PTR AboutDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    // The clock glyphs and the overlay over every frame (shell/Overlay.cpp).
    int LoadDigitTextures(IDirect3DDevice8* device);
    int RenderOverlay(IDirect3DDevice8* device);

    bool quit = false;
    bool windowedDevelopment = false;
    bool mayRun = false;
    HWND parentWindow = nullptr;
    SaverMode mode = SaverMode::Configure;
    HINSTANCE instance = nullptr;
    HWND mainWindow = nullptr;
    MonitorEntry monitors[kMaxMonitors] = {};
    std::uint32_t monitorCount = 0;
    HMODULE passwordModule = nullptr;
    std::int32_t previewWait = 0;
    std::int32_t windows9x = 0;
    VerifyPasswordFunction passwordFunction = nullptr;
    SaverSettings settings = DefaultSaverSettings;
    std::int32_t hasSfx = 1;
    DeviceList deviceList;
    IDirect3DDevice8* device = nullptr;
    std::uint8_t overlayColour[3] = {255, 255, 255};
    TextureRecord glyphs[kGlyphCount];
    SlotHandle overlayQuad;
    float overlayLayout[7] = {0.048f, 0.037f, 1.0f, 0.7f, 0.92f, 0.01f, 0.01f};
    std::int32_t frameParity = 1;
    std::int32_t fpsValue = 0;
    std::int32_t frameCounter = 0;
    double lastFrameTime = 0.0;
    HBITMAP previewBitmap = nullptr;
    std::int32_t mouseMoveAllowance = 30;
    D3DPRESENT_PARAMETERS presentParameters = {};
    bool loggingSwitch = false;
    LogFile log;

    // Set when an error box was shown (at start-up, in the run, or for settings that could
    // not be saved); the process then exits with 1.
    bool errorShown = false;
    // Where and why the last save failed ("<file>: <reason>"); empty while saves succeed.
    std::string saveFailure;
    // The folder of the log file, empty for the working folder.
    std::string logFolder;
    // Shutdown has run; it runs once.
    bool shutDown = false;
    // A lost device waits for a successful Reset.
    bool resetPending = false;
    // This instance's hold on the saver of its display, kept from start-up to the end.
    InstanceLock instanceLock;

    // The millisecond clock of the frame timing; tests put a fake one here.
    DWORD (*clock)() = nullptr;

private:
    void WaitForPreviewStart();
    void LoadPasswordCheck();
    HRESULT RestoreDevice();
    void PaintPreview(HWND window);
};

// The one application object, set by its constructor.
extern SaverApp* CurrentSaverApp;

// The procedure of the window class "Rillmont SS"; it hands every message to
// CurrentSaverApp's WindowProc.
LRESULT SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The lock file of the saver on this display: in $XDG_RUNTIME_DIR, else in the settings'
// folder; empty when there is neither.
std::string InstanceLockPath();
