// The OpenGL device drawing into a real X window on a private Xvfb: the back buffer is
// scaled to the window the right way up, through the gamma ramp, and the adapter's modes
// come from the X screen.
#include <gtest/gtest.h>

#include "platform/d3d8/NativeWindow.h"
#include "tests/platform/d3d8/GlTestDevice.h"
#include "tests/platform/win32/XvfbServer.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The resolver is given only a handle and a place for its answer, so the window it reports is kept
// at file scope.
NativeWindow testWindow;
// An arbitrary value used only as a key: ResolveTestWindow compares it and never follows it as a
// pointer.
const HWND kWindowHandle = reinterpret_cast<HWND>(0x1234);

bool ResolveTestWindow(HWND window, NativeWindow* native) {
    if (window != kWindowHandle) return false;
    *native = testWindow;
    return true;
}

TEST(GlWindowSystem, PresentScalesTheBackBufferIntoTheWindow) {
    // XOpenDisplay(nullptr) connects to the display named by the environment, so the server has to
    // be ready before that call.
    XvfbServer server("320x240x24");
    ASSERT_TRUE(server.Ready());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    // Selected before mapping; otherwise the MapNotify event would not be delivered and the loop
    // below would wait forever.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // The comma expression fetches an event, then tests its type. Waiting matters because
    // XGetImage fails on a window that is not mapped.
    for (XEvent event; XNextEvent(display, &event), event.type != MapNotify;) {
    }
    // Both must be in place before CreateDevice, which is handed kWindowHandle.
    testWindow = {display, window};
    SetNativeWindowResolver(ResolveTestWindow);

    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_EQ(desktop.Width, 320u);
    EXPECT_EQ(desktop.Height, 240u);
    // Half the window's 200 by 100 in each direction, so Present has to scale by two.
    D3DPRESENT_PARAMETERS parameters = TestPresentParameters(100, 50);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, kWindowHandle, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &parameters, &device),
              D3D_OK);
    D3DGAMMARAMP ramp;
    // Multiplying by 257 repeats a byte in both halves of a WORD. Entry 255 becomes 127 * 257 =
    // 0x7F7F, which is 127 again in 8 bits.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>((i / 2) * 257);
    device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Covers rows 0 to 24 of the 50, which become window rows 0 to 49. The rest keeps the blue of
    // the clear.
    const std::vector<ScreenPoint> topHalf = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                              {100, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                              {0, 25, 0.5f, 1, 0xFFFF0000, 0, 0},
                                              {100, 25, 0.5f, 1, 0xFFFF0000, 0, 0}};
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(sizeof(ScreenPoint) * 4, 0, kScreenFvf, D3DPOOL_MANAGED, &buffer);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, topHalf.data(), sizeof(ScreenPoint) * 4);
    buffer->Unlock();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // With no texture wanted, the second argument is selected; its default at stage 0 is the
    // diffuse colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetVertexShader(kScreenFvf);
    device->SetStreamSource(0, buffer, sizeof(ScreenPoint));
    device->BeginScene();
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device->EndScene();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    XSync(display, False);

    XImage* image = XGetImage(display, window, 0, 0, 200, 100, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The ramp halves every channel: red 127 on top, blue 127 below.
    EXPECT_TRUE(ColourNear(static_cast<D3DCOLOR>(XGetPixel(image, 100, 10)), 0x7F0000, 1));
    // Window row 90 comes from back buffer row 45, in the blue half. An upside-down image would
    // fail both this check and the one above.
    EXPECT_TRUE(ColourNear(static_cast<D3DCOLOR>(XGetPixel(image, 100, 90)), 0x00007F, 1));
    // Near the corner, so an image that was centred or offset instead of filling the window would
    // show here.
    EXPECT_TRUE(ColourNear(static_cast<D3DCOLOR>(XGetPixel(image, 2, 2)), 0x7F0000, 1));
    XDestroyImage(image);

    // The buffer is unbound before its release, and the device goes before the window and display
    // connection it presents through.
    device->SetStreamSource(0, nullptr, 0);
    buffer->Release();
    device->Release();
    d3d->Release();
    SetNativeWindowResolver(nullptr);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
