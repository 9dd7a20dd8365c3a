// The saver's windows: the monitors of the desktop, the windows of each mode, and the
// window procedure that turns user activity into an interrupt.
#include "shell/SaverApp.h"

#include "platform/win32/Gdi.h"
#include "platform/win32/Monitors.h"
#include "platform/win32/Resources.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kClassName = "Rillmont SS";
constexpr DWORD kTestWindowStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void CopyText(char* target, std::size_t capacity, const char* text) {
    std::snprintf(target, capacity, "%s", text);
}

} // namespace

// Windows needs a plain function here, so each message is forwarded to the one app object.
// Messages already arrive inside CreateWindowExA, so CurrentSaverApp must be set before
// CreateSaverWindows runs.
LRESULT SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CurrentSaverApp->WindowProc(window, message, wParam, lParam);
}

// Rebuilds the list from empty. Adapters that are not part of the desktop still get an entry with
// their texts, but keep a null monitor, which CreateSaverWindows uses to pass over them.
void SaverApp::EnumerateMonitors() {
    monitorCount = 0;
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof device;
    // i counts adapters and monitorCount counts stored entries. With a mirroring driver at adapter
    // 1, adapters 0 and 2 land in entries 0 and 1.
    for (DWORD i = 0; monitorCount < kMaxMonitors && EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
        if (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) continue;
        DISPLAY_DEVICEA monitor = {};
        monitor.cb = sizeof monitor;
        EnumDisplayDevicesA(device.DeviceName, 0, &monitor, 0);

        MonitorEntry& entry = monitors[monitorCount];
        // The slot may hold an earlier enumeration's data, so its old handles and rectangle are
        // cleared first.
        entry = {};
        CopyText(entry.adapterText, sizeof entry.adapterText, device.DeviceString);
        CopyText(entry.monitorText, sizeof entry.monitorText, monitor.DeviceString);
        if (device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEA settings = {};
            settings.dmSize = sizeof settings;
            if (EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &settings)) {
                const bool primary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
                // The primary monitor defines the desktop's origin, and the others are placed
                // relative to it, possibly at negative positions. A 1920 wide monitor directly to
                // its left gets left -1920 and right 0.
                entry.rect.left = primary ? 0 : settings.dmPosition.x;
                entry.rect.top = primary ? 0 : settings.dmPosition.y;
                entry.rect.right = entry.rect.left + static_cast<LONG>(settings.dmPelsWidth);
                entry.rect.bottom = entry.rect.top + static_cast<LONG>(settings.dmPelsHeight);
                // Yields null when the rectangle touches no monitor, rather than falling back to
                // the nearest one.
                entry.monitor = MonitorFromRect(&entry.rect, MONITOR_DEFAULTTONULL);
            }
        }
        ++monitorCount;
    }
}

HRESULT SaverApp::CreateSaverWindows() {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SaverWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(224));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);

    if (mode == SaverMode::Preview) {
        RECT rect = {};
        GetClientRect(parentWindow, &rect);
        const DWORD style = WS_CHILD | WS_VISIBLE;
        // A child style without border or caption adds no frame, so the window covers exactly the
        // parent's client area.
        AdjustWindowRect(&rect, style, FALSE);
        mainWindow =
            CreateWindowExA(0, kClassName, kClassName, style, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parentWindow, nullptr, instance, nullptr);
    } else if (mode == SaverMode::FullScreen) {
        mainWindow = nullptr;
        for (std::uint32_t i = 0; i < monitorCount; ++i) {
            MonitorEntry& entry = monitors[i];
            if (!entry.monitor) continue;
            const RECT& r = entry.rect;
            entry.saverWindow =
                CreateWindowExA(WS_EX_TOPMOST, kClassName, kClassName, WS_POPUP | WS_VISIBLE, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, mainWindow, nullptr, instance, nullptr);
            if (!entry.saverWindow) return E_FAIL;
            // The first window becomes the owner of the later ones, so destroying it destroys them
            // too.
            if (!mainWindow) mainWindow = entry.saverWindow;
        }
    } else if (mode == SaverMode::WindowedTest) {
        // Asks for a 600 x 400 client area. AdjustWindowRect grows the rectangle outwards for
        // frame and caption, so the client area itself starts at (50, 50).
        RECT rect = {50, 50, 650, 450};
        AdjustWindowRect(&rect, kTestWindowStyle, FALSE);
        mainWindow = CreateWindowExA(0, kClassName, kClassName, kTestWindowStyle, rect.left, rect.top,
                                     rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                     instance, nullptr);
    }
    // Also reached with no window when full screen mode found no attached monitor.
    if (!mainWindow) return E_FAIL;
    SetCursor(nullptr);
    return S_OK;
}

// Cases that return settle the message themselves; those that break go on to DefaultWindowMessage.
LRESULT SaverApp::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Sent while CreateWindowExA is still running, so mode must be set by then; the bitmap is
        // ready before the first WM_PAINT.
        if (mode == SaverMode::Preview)
            previewBitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(432));
        break;
    case WM_DESTROY:
    case WM_CLOSE:
        // Only the flag is raised: returning here keeps WM_CLOSE from the default handling, which
        // would destroy the window.
        quit = true;
        return 1;
    case WM_PAINT:
        if (mode != SaverMode::Preview) break;
        PaintPreview(window);
        return 0;
    case WM_ACTIVATEAPP:
        if (wParam == 0 && mode != SaverMode::WindowedTest) return Interrupt();
        break;
    case WM_SETCURSOR:
        // A nonzero result stops the default handling from bringing back the class's arrow, so the
        // cursor hidden in CreateSaverWindows stays hidden.
        if (mode == SaverMode::FullScreen) return 1;
        break;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (mode != SaverMode::WindowedTest) return Interrupt();
        break;
    case WM_MOUSEMOVE:
        // Tolerates a number of moves before interrupting: with an allowance of 3, three moves
        // bring it to 0 and the fourth, at -1, interrupts. The windowed test counts too, although
        // it ignores keys and clicks.
        if (mode != SaverMode::Preview && settings.ExitOnMouseMove) {
            --mouseMoveAllowance;
            if (mouseMoveAllowance < 0) return Interrupt();
        }
        break;
    case WM_SYSCOMMAND:
        if (mode == SaverMode::FullScreen) {
            // The system uses the low four bits of wParam internally, so they are masked off
            // before comparing: 0xF063 becomes 0xF060, SC_CLOSE.
            const WPARAM command = wParam & 0xFFF0;
            if (command == SC_CLOSE || command == SC_NEXTWINDOW || command == SC_PREVWINDOW ||
                command == SC_SCREENSAVE) {
                return Interrupt();
            }
        }
        break;
    case WM_TIMER:
        if (LOWORD(wParam) == kPreviewWaitTimer) {
            previewWait = 0;
            // Windows timers repeat until killed; this one is meant to fire once per WM_USER.
            KillTimer(window, kPreviewWaitTimer);
        } else if (LOWORD(wParam) == kFpsTimer) {
            // Publishes the frames counted since the previous tick and starts a new count.
            fpsValue = frameCounter;
            frameCounter = 0;
        }
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND && !passwordFunction) return Interrupt();
        break;
    case WM_USER:
        // Another WM_USER before the 500 ms are up replaces the timer of the same id, so the wait
        // starts again.
        SetTimer(window, kPreviewWaitTimer, 500, nullptr);
        break;
    default:
        break;
    }
    return DefaultWindowMessage(window, message, wParam, lParam);
}

// Draws the preview bitmap at its own size from the top-left corner; without a bitmap
// the window is only validated.
void SaverApp::PaintPreview(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    BITMAP size = {};
    if (previewBitmap && GetObjectA(AsGdiObject(previewBitmap), sizeof size, &size)) {
        const HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(memory, AsGdiObject(previewBitmap));
        BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before that is deleted; previewBitmap is kept for
        // the next paint.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    // BeginPaint and EndPaint run even without a bitmap, since an area left invalid would bring
    // WM_PAINT again and again.
    EndPaint(window, &paint);
}
