/*
 * Keeps one process-wide resolver callback and forwards window lookups to it, answering false
 * without one.
 */
#include "platform/d3d8/NativeWindow.h"

namespace {
NativeWindowResolver resolver = nullptr;
}

void SetNativeWindowResolver(NativeWindowResolver r) {
    resolver = r;
}

bool ResolveNativeWindow(HWND window, NativeWindow* native) {
    if (resolver == nullptr || window == nullptr || native == nullptr) return false;
    return resolver(window, native);
}
