/*
 * Answers display queries from the list the current window system reports, keeping no state
 * between calls. ListMonitors fetches that list and shifts it so that its first monitor starts at
 * 0,0; the public calls then pick an entry by index, by exact device name or by largest overlap.
 * Device numbers and handles are positions in a freshly fetched list, so they mean the same
 * monitor only while its order holds.
 */
#include "platform/win32/Monitors.h"

#include "platform/win32/WindowSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxDevices = 16;

// Monitor handles are the device numbers plus one.
// The monitors in desktop coordinates, the primary one at the origin.
int ListMonitors(MonitorInfo* out) {
    const int count = CurrentWindowSystem().Monitors(out, kMaxDevices);
    if (count == 0) return 0;
    // Copied before the loop, because the first pass moves out[0] itself to 0,0. With the first
    // monitor at x 1920, one at x 0 ends up at -1920.
    const POINT origin = {out[0].rect.left, out[0].rect.top};
    for (int i = 0; i < count; ++i) {
        RECT& r = out[i].rect;
        r = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    return count;
}

int DeviceByName(LPCSTR name, const MonitorInfo* monitors, int count) {
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(monitors[i].name, name) == 0) return i;
    }
    return -1;
}

void Copy(char* target, std::size_t capacity, const char* text) {
    std::snprintf(target, capacity, "%s", text);
}

} // namespace

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD) {
    if (!out) return FALSE;
    MonitorInfo monitors[kMaxDevices];
    const int count = ListMonitors(monitors);
    // Built aside, so that a failed call leaves the caller's record untouched.
    DISPLAY_DEVICEA result = {};
    result.cb = sizeof result;
    if (!device) {
        if (index >= static_cast<DWORD>(count)) return FALSE;
        const MonitorInfo& monitor = monitors[index];
        Copy(result.DeviceName, sizeof result.DeviceName, monitor.name);
        Copy(result.DeviceString, sizeof result.DeviceString, "X11 display");
        result.StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
        if (monitor.primary) result.StateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
    } else {
        const int number = DeviceByName(device, monitors, count);
        if (number < 0 || index != 0) return FALSE;
        Copy(result.DeviceName, sizeof result.DeviceName, monitors[number].name);
        Copy(result.DeviceString, sizeof result.DeviceString, monitors[number].description);
        result.StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
    }
    *out = result;
    return TRUE;
}

BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* out) {
    if (!device || !out || mode != ENUM_CURRENT_SETTINGS) return FALSE;
    MonitorInfo monitors[kMaxDevices];
    const int count = ListMonitors(monitors);
    const int number = DeviceByName(device, monitors, count);
    if (number < 0) return FALSE;
    const RECT& rect = monitors[number].rect;
    // The caller's dmSize is carried across the clearing; every other field not set below reads as
    // zero.
    const WORD size = out->dmSize;
    std::memset(out, 0, sizeof *out);
    out->dmSize = size;
    out->dmPosition = {rect.left, rect.top};
    out->dmPelsWidth = static_cast<DWORD>(rect.right - rect.left);
    out->dmPelsHeight = static_cast<DWORD>(rect.bottom - rect.top);
    out->dmBitsPerPel = 32;
    out->dmDisplayFrequency = 60;
    return TRUE;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    if (!rect) return nullptr;
    MonitorInfo monitors[kMaxDevices];
    const int count = ListMonitors(monitors);
    int best = -1;
    long bestArea = 0;
    for (int i = 0; i < count; ++i) {
        const RECT& m = monitors[i].rect;
        const long width = std::min(rect->right, m.right) - std::max(rect->left, m.left);
        const long height = std::min(rect->bottom, m.bottom) - std::max(rect->top, m.top);
        // Monitors that only touch the rectangle give 0 here. Both signs are tested because two
        // negative extents would multiply to a positive area.
        if (width <= 0 || height <= 0) continue;
        if (width * height > bestArea) {
            bestArea = width * height;
            best = i;
        }
    }
    if (best < 0 && flags == MONITOR_DEFAULTTOPRIMARY && count > 0) best = 0;
    // Adding one keeps the first monitor's handle distinct from null, which means that none was
    // found.
    return best < 0 ? nullptr : reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(best + 1));
}
