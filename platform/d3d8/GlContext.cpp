/*
 * Opens an EGL display, creates one OpenGL compatibility context on it and, when given an X
 * window, a surface that presents to it. Both public factories go through Create, which returns
 * either null or a context that is already current. A null surface_ marks the headless case, and
 * the window calls test it before they touch EGL. The destructor undoes as much as Create got
 * done.
 */
#include "platform/d3d8/GlContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace {

// Both queries read the current context, so Create makes it current first. Clip control became
// core in OpenGL 4.5; with 3.3 to 4.4 the extension has to be present instead.
bool HasDeviceFeatures() {
    return epoxy_gl_version() >= 33 &&
           (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) &&
           epoxy_has_gl_extension("GL_ARB_vertex_program");
}

EGLDisplay OpenDisplay(const NativeWindow* window) {
    if (window != nullptr) return eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, window->display, nullptr);
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

} // namespace

std::unique_ptr<GlContext> GlContext::CreateHeadless() {
    return Create(nullptr);
}

std::unique_ptr<GlContext> GlContext::CreateForWindow(const NativeWindow& window) {
    return Create(&window);
}

std::unique_ptr<GlContext> GlContext::Create(const NativeWindow* window) {
    if (!epoxy_has_egl()) return nullptr;
    EGLDisplay display = OpenDisplay(window);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return nullptr;
    // The object owns each handle from the moment it is stored, so an early return below tears
    // down what exists so far through the destructor, which skips a null context or surface.
    std::unique_ptr<GlContext> context(new GlContext);
    context->display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       window != nullptr ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) return nullptr;

    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext egl = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (egl == EGL_NO_CONTEXT) return nullptr;
    context->context_ = egl;

    if (window != nullptr) {
        EGLNativeWindowType native = static_cast<EGLNativeWindowType>(window->window);
        EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(display, config, &native, nullptr);
        if (surface == EGL_NO_SURFACE) return nullptr;
        context->surface_ = surface;
    }
    if (!context->MakeCurrent() || !HasDeviceFeatures()) return nullptr;
    return context;
}

GlContext::~GlContext() {
    if (display_ == nullptr) return;
    // EGL puts off destroying a context or surface that is still current, so both are unbound
    // first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != nullptr) eglDestroySurface(display_, surface_);
    if (context_ != nullptr) eglDestroyContext(display_, context_);
}

bool GlContext::MakeCurrent() {
    EGLSurface surface = surface_ != nullptr ? surface_ : EGL_NO_SURFACE;
    // Asking for what the thread already has returns at once, which keeps the many MakeCurrent
    // calls of the device cheap.
    if (eglGetCurrentContext() == context_ && eglGetCurrentSurface(EGL_DRAW) == surface) return true;
    return eglMakeCurrent(display_, surface, surface, context_) == EGL_TRUE;
}

bool GlContext::WindowSize(unsigned* width, unsigned* height) const {
    if (surface_ == nullptr) return false;
    EGLint w = 0, h = 0;
    if (!eglQuerySurface(display_, surface_, EGL_WIDTH, &w) ||
        !eglQuerySurface(display_, surface_, EGL_HEIGHT, &h))
        return false;
    *width = static_cast<unsigned>(w);
    *height = static_cast<unsigned>(h);
    // A window of zero width or height also gives false, although the outputs have been written by
    // then.
    return w > 0 && h > 0;
}

void GlContext::SetSwapInterval(int interval) {
    if (surface_ != nullptr) eglSwapInterval(display_, interval);
}

bool GlContext::SwapBuffers() {
    return surface_ != nullptr && eglSwapBuffers(display_, surface_) == EGL_TRUE;
}
