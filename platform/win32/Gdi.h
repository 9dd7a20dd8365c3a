// The few GDI calls of the preview: bitmaps from the embedded BMP resources, paint and
// memory device contexts, and the copy of a bitmap into a window (shown through the
// window system's PutImage).
#pragma once

#include "platform/win32/Window.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

constexpr DWORD SRCCOPY = 0x00CC0020;

// A bitmap resource (RT_BITMAP) of module, decoded from its BMP bytes; null when it is
// missing or unreadable.
HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
BOOL DeleteObject(HGDIOBJ object);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fills a BITMAP for a bitmap handle; the bytes written, or 0.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD operation);

inline HGDIOBJ AsGdiObject(HBITMAP bitmap) {
    return reinterpret_cast<HGDIOBJ>(bitmap);
}
