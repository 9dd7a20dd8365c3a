/*
 * Keeps decoded bitmaps and device contexts in two tables and hands out their keys as handles, so
 * no handle is a real pointer. A bitmap gets from a resource to the window in steps: it is loaded,
 * selected into a memory context, and copied from there into a paint context, which passes the
 * pixels to the window system. A context stores only the bitmap's handle and looks it up at each
 * copy. Both kinds of context share one table and differ by whether they have a window.
 */
#include "platform/win32/Gdi.h"

#include "platform/win32/BmpImage.h"
#include "platform/win32/Resources.h"
#include "platform/win32/WindowSystem.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

struct DeviceContext {
    HWND window;    // a paint context, or null for a memory context
    HBITMAP bitmap; // selected into a memory context
};

std::map<std::uintptr_t, BmpImage> bitmaps;
std::map<std::uintptr_t, DeviceContext> contexts;
// The counters only go up, so the handle of a deleted object is not given to a new one. Bitmaps
// and contexts are looked up in separate tables.
std::uintptr_t nextBitmap = 0xB000;
std::uintptr_t nextContext = 0xD000;

std::uintptr_t Key(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

BmpImage* FindBitmap(const void* handle) {
    const auto it = bitmaps.find(Key(handle));
    return it == bitmaps.end() ? nullptr : &it->second;
}

DeviceContext* FindContext(HDC dc) {
    const auto it = contexts.find(Key(dc));
    return it == contexts.end() ? nullptr : &it->second;
}

HDC NewContext(HWND window) {
    const std::uintptr_t key = nextContext++;
    contexts[key] = {window, nullptr};
    return reinterpret_cast<HDC>(key);
}

} // namespace

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
    const HRSRC resource = FindResourceA(module, name, RT_BITMAP);
    if (!resource) return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, resource)));
    BmpImage image;
    if (!DecodeBmp(bytes, SizeofResource(module, resource), &image)) return nullptr;
    const std::uintptr_t key = nextBitmap++;
    bitmaps[key] = std::move(image);
    return reinterpret_cast<HBITMAP>(key);
}

// A memory context may still hold this handle; a later BitBlt from it then finds no bitmap and
// returns FALSE.
BOOL DeleteObject(HGDIOBJ object) {
    return bitmaps.erase(Key(object)) ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!IsWindow(window) || !paint) return nullptr;
    DefWindowProcA(window, WM_PAINT, 0, 0);
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = NewContext(window);
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    return paint && contexts.erase(Key(paint->hdc)) ? TRUE : FALSE;
}

HDC CreateCompatibleDC(HDC) {
    return NewContext(nullptr);
}

BOOL DeleteDC(HDC dc) {
    return contexts.erase(Key(dc)) ? TRUE : FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* context = FindContext(dc);
    // Only a memory context takes a bitmap, and an unknown handle leaves the old selection in
    // place. A null object is accepted and clears the selection.
    if (!context || context->window || (object && !FindBitmap(object))) return nullptr;
    const HBITMAP previous = context->bitmap;
    context->bitmap = reinterpret_cast<HBITMAP>(object);
    // Null is also the answer for the first selection into a new context, so it does not by itself
    // mean failure.
    return AsGdiObject(previous);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    const BmpImage* image = FindBitmap(object);
    if (!image || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP info = {};
    info.bmWidth = image->width;
    info.bmHeight = image->height;
    // Each pixel is stored as 32 bits, so a row of 10 pixels takes 40 bytes. bmBits stays null:
    // callers get the dimensions but no access to the pixels.
    info.bmWidthBytes = image->width * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = 32;
    std::memcpy(out, &info, sizeof info);
    return static_cast<int>(sizeof info);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD operation) {
    const DeviceContext* target = FindContext(destination);
    const DeviceContext* from = FindContext(source);
    if (!target || !target->window || !from || operation != SRCCOPY) return FALSE;
    const BmpImage* image = FindBitmap(from->bitmap);
    if (!image || sourceX < 0 || sourceY < 0) return FALSE;
    // Clips the copy to the image: 50 columns from column 80 of an image 100 wide become 20. If
    // nothing is left, the call succeeds without drawing.
    width = std::min(width, image->width - sourceX);
    height = std::min(height, image->height - sourceY);
    if (width <= 0 || height <= 0) return TRUE;
    // PutImage receives tightly packed rows, so the rectangle is first cut out of the wider image
    // row by row.
    std::vector<std::uint32_t> block(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const std::uint32_t* line =
            image->pixels.data() + static_cast<std::size_t>(sourceY + row) * image->width + sourceX;
        std::copy(line, line + width, block.begin() + static_cast<std::ptrdiff_t>(row) * width);
    }
    CurrentWindowSystem().PutImage(target->window, x, y, width, height, block.data());
    return TRUE;
}
