/*
 * Keeps windows, images and monitors in plain vectors that the caller can fill and inspect
 * directly. CreateWindow appends a record, MoveWindow and DestroyWindow update it by handle, and
 * PutImage appends a copy of the pixels. Window records are never erased here, so the list also
 * serves as a history.
 */
#include "platform/win32/MemoryWindowSystem.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <strings.h>

namespace {

// Null matches everything, while an empty string matches only an empty value; case is ignored.
bool SameOrAny(const std::string& value, const char* wanted) {
    return !wanted || strcasecmp(value.c_str(), wanted) == 0;
}

} // namespace

MemoryWindowSystem::MemoryWindowSystem() {
    MonitorInfo primary = {};
    std::strcpy(primary.name, "screen-0");
    std::strcpy(primary.description, "Memory display");
    primary.rect = {0, 0, 1024, 768};
    primary.primary = true;
    monitors.push_back(primary);
}

bool MemoryWindowSystem::CreateWindow(const NativeWindowRequest& request) {
    if (std::find(refusedKinds.begin(), refusedKinds.end(), request.kind) != refusedKinds.end()) return false;
    // A foreign window must already be listed, or creation fails without a record; its size is not
    // used.
    if (request.foreign) {
        int width = 0;
        int height = 0;
        if (!ForeignClientSize(request.foreign, &width, &height)) return false;
    }
    windows.push_back({request.window, request.className, request.title, request.kind, request.rect,
                       request.parent, request.foreign, false});
    return true;
}

// Only marks the record, so Find still returns it afterwards.
void MemoryWindowSystem::DestroyWindow(HWND window) {
    for (Window& w : windows) {
        if (w.handle == window) w.destroyed = true;
    }
}

bool MemoryWindowSystem::MoveWindow(HWND window, const RECT& rect) {
    for (Window& w : windows) {
        // Skipping destroyed records lets a reused handle reach its live window.
        if (w.handle == window && !w.destroyed) {
            w.rect = rect;
            return true;
        }
    }
    return false;
}

bool MemoryWindowSystem::ForeignClientSize(std::uint64_t foreign, int* width, int* height) {
    for (const ForeignWindow& w : foreignWindows) {
        if (w.id != foreign) continue;
        *width = w.width;
        *height = w.height;
        return true;
    }
    return false;
}

// The first top-level match in list order wins; 0 means none.
std::uint64_t MemoryWindowSystem::FindForeignWindow(const char* className, const char* title) {
    for (const ForeignWindow& w : foreignWindows) {
        if (w.topLevel && SameOrAny(w.className, className) && SameOrAny(w.title, title)) return w.id;
    }
    return 0;
}

// Returns the number written, not the number present: three monitors with capacity 2 give 2.
int MemoryWindowSystem::Monitors(MonitorInfo* out, int capacity) {
    int count = 0;
    for (const MonitorInfo& monitor : monitors) {
        if (count == capacity) break;
        out[count++] = monitor;
    }
    return count;
}

void MemoryWindowSystem::ShowCursor(bool visible) {
    cursorVisible = visible;
}

void MemoryWindowSystem::PutImage(HWND window, int x, int y, int width, int height,
                                  const std::uint32_t* pixels) {
    // Rows must be packed without padding: 640 x 480 reads 307200 pixels. The cast widens the
    // product before it can overflow an int.
    images.push_back({window, x, y, width, height,
                      std::vector<std::uint32_t>(pixels, pixels + static_cast<size_t>(width) * height)});
}

void MemoryWindowSystem::Wait(int timeoutMs, int wakeFd) {
    // Without a descriptor poll watches nothing and simply sleeps for the timeout. The descriptor
    // is not drained.
    pollfd wake = {wakeFd, POLLIN, 0};
    poll(&wake, wakeFd >= 0 ? 1 : 0, timeoutMs);
}

// The pointer goes stale when a later CreateWindow makes the vector grow.
const MemoryWindowSystem::Window* MemoryWindowSystem::Find(HWND window) const {
    for (const Window& w : windows) {
        if (w.handle == window) return &w;
    }
    return nullptr;
}
