/*
 * Brings up the Direct3D interface, the device and the app in that order, hands the device to the
 * shared texture manager and buffer pool, and only then loads the scene. Open has to succeed
 * before the other methods run, as they use the app and device unchecked. The destructor tests
 * each pointer, so it also clears up after an Open that stopped halfway.
 */
#include "tools/snapshot/HeadlessShow.h"

#include <cmath>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/SceneFrame.h"
#include "core/TextureManager.h"
#include "platform/d3d8/GlDevice.h"
#include "show/CamTracks.h"

namespace {

// The app's seed hook is a plain function without arguments, so the seed has to sit at file scope;
// a later Open overwrites it.
unsigned int fixedSeed = 0;

unsigned int FixedSeed() {
    return fixedSeed;
}

DWORD NoClock() {
    return 0;
}

} // namespace

// What the scene made directly on the device goes with the show, then the textures and the
// device, as at the saver's shutdown.
HeadlessShow::~HeadlessShow() {
    if (app) {
        app->Cleanup();
        app->fade.Release();
        app->sun.ReleaseQuad();
        app->terrain.InvalidateDeviceObjects();
    }
    if (ScreenQuadBuffer) {
        ScreenQuadBuffer->Release();
        ScreenQuadBuffer = nullptr;
    }
    if (device) {
        Textures.ReleaseAll();
        device->Release();
    }
    if (d3d) d3d->Release();
}

bool HeadlessShow::Open(UINT w, UINT h, unsigned int seed) {
    width = w;
    height = h;
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d) return false;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = w;
    parameters.BackBufferHeight = h;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                 &device)))
        return false;
    Textures.AttachDevice(d3d, device, parameters.BackBufferFormat, nullptr, 0);
    BufferPool.AttachDevice(device, nullptr);
    app = std::make_unique<LandscapeApp>();
    app->device = device;
    app->presentParameters = parameters;
    app->settings.ShowTime = 0;
    app->settings.ShowFPS = 0;
    app->clock = NoClock;
    // The seed and both hooks are in place before LoadScene, so loading already sees them.
    fixedSeed = seed;
    app->sceneSeed = FixedSeed;
    app->SetDeviceState(device);
    app->LoadScene(device);
    return true;
}

// The smoke faces the camera by the view's yaw and pitch, so they follow the new direction
// (by atan2, which also gives a direction along z its yaw of 90 or 270).
void HeadlessShow::LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
    D3DXVECTOR3 d(target.x - eye.x, target.y - eye.y, target.z - eye.z);
    // When this returns false, yaw and pitch keep their old values, yet the eye and view matrix
    // still change. For d = (1, 0, -1), atan2 gives -45, stored as 315.
    if (NormalizeDirection(&d)) {
        const float yaw = std::atan2(d.z, d.x) / kRadiansPerDegree;
        app->viewYaw = yaw < 0.0f ? yaw + 360.0f : yaw;
        app->viewPitch = PitchOf(d);
    }
    app->eye = eye;
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    BuildViewMatrix(&view, &eye, &target, &up);
    device->SetTransform(D3DTS_VIEW, &view);
    // The planes are taken from the device, so the new view must be set on it first.
    ExtractFrustumPlanes(device, ViewFrustum);
}

std::vector<D3DCOLOR> HeadlessShow::Pixels() {
    std::vector<D3DCOLOR> pixels;
    IDirect3DSurface8* target = nullptr;
    if (FAILED(device->GetRenderTarget(&target)) || !target) return pixels;
    if (FAILED(static_cast<GlDevice*>(device)->ReadSurface(target, &pixels))) pixels.clear();
    // GetRenderTarget added a reference, which is given back whether or not the read succeeded.
    target->Release();
    return pixels;
}
