// The EGL side of the OpenGL back end: one OpenGL compatibility-profile context, either
// surfaceless (headless: tests, tools, benchmarks) or drawing into an X window, with
// its functions resolved through libepoxy.
#pragma once

#include <memory>

#include "platform/d3d8/NativeWindow.h"

class GlContext {
public:
    // NULL when EGL or a compatibility context with the features the device needs
    // (clip control, vertex programs, BGRA vertex arrays) is not available.
    static std::unique_ptr<GlContext> CreateHeadless();
    static std::unique_ptr<GlContext> CreateForWindow(const NativeWindow& window);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool MakeCurrent();
    bool HasWindow() const { return surface_ != nullptr; }
    // The window's size in pixels; false when headless.
    bool WindowSize(unsigned* width, unsigned* height) const;
    // Waits for vertical sync (interval 1) or not (0) on the next swaps.
    void SetSwapInterval(int interval);
    bool SwapBuffers();

private:
    GlContext() = default;
    static std::unique_ptr<GlContext> Create(const NativeWindow* window);

    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
    void* surface_ = nullptr; // EGLSurface, NULL when headless
};
