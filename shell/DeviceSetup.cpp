// SaverApp's Direct3D device: present parameters from the selection and the settings, the
// creation with its safe-mode fallback, the gamma ramp, the device state of both application
// classes, the base frame hooks, and the reset of a device that was lost.
#include "shell/DeviceSetup.h"

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "shell/LandscapeApp.h"
#include "shell/SaverApp.h"

#include <cmath>

namespace {

// Turns the chosen adapter, mode and settings into a working Direct3D 8 device and sets its
// fixed-function state. CreateDevice fills presentParameters, creates the device, attaches the
// texture manager and buffer pool to it, then sets the state and shows the loading picture.
// ResetDevice reuses the same presentParameters and sets the state again. SetDeviceState is a
// virtual hook, so both paths reach LandscapeApp's override when the object is one; that override
// does not call the base version.
D3DMATRIX Identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Direct3D's left-handed perspective with both fields given as full angles in radians;
// _44 keeps the identity's 1.
D3DMATRIX Projection(float horizontalField, float verticalField, float nearPlane, float farPlane) {
    D3DMATRIX m = Identity();
    // The scale is the cotangent of the half angle: a 54 degree field gives 1 / tan(27 degrees),
    // about 1.963.
    m._11 = 1.0f / std::tan(horizontalField / 2.0f);
    m._22 = 1.0f / std::tan(verticalField / 2.0f);
    // Together with _43 this gives a clip z of 0 at the near plane and of farPlane at the far
    // plane: with 0.05 and 300, a view depth of 0.05 comes out as 0 and 300 as 300.
    m._33 = farPlane / (farPlane - nearPlane);
    m._34 = 1.0f;
    m._43 = -nearPlane * farPlane / (farPlane - nearPlane);
    return m;
}

D3DCOLORVALUE Colour(float r, float g, float b, float a) {
    return D3DCOLORVALUE{r, g, b, a};
}

void SetStageFilters(IDirect3DDevice8* device, DWORD stage) {
    device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
}

// The back buffer takes the window's client size.
void SetClientSize(HWND window, D3DPRESENT_PARAMETERS& parameters) {
    // Zeroed first, so that a failed GetClientRect gives a size of 0 x 0 and not stack contents.
    RECT client = {};
    GetClientRect(window, &client);
    parameters.BackBufferWidth = static_cast<UINT>(client.right - client.left);
    parameters.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
}

} // namespace

// Fills all three channels with the same 256 entries, so the ramp changes brightness and not hue.
// The two branches are separate straight lines: at 0 the top entry is 56 * 255 = 14280, at 100 it
// is 256 * 255 = 65280.
D3DGAMMARAMP GammaRamp(int gamma) {
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i) {
        int entry;
        if (gamma <= 100) {
            entry = (2 * gamma + 56) * i;
        } else {
            // The slope falls as gamma rises while the top entry stays fixed. At 200 the scale is
            // 106, so entry 0 is 65355 - 106 * 255 = 38325 and black is lifted well into grey.
            const int scale = static_cast<int>(256.0 - 1.5 * (gamma - 100));
            entry = 65355 - scale * (255 - i);
        }
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<WORD>(entry);
    }
    return ramp;
}

// Returns 0 on success, 1 when the desktop mode is required but cannot be read, and 2 when there
// is no adapter or both creation attempts fail. On 1 and 2 nothing has been attached to the
// texture manager or the buffer pool.
int SaverApp::CreateDevice(HWND window) {
    IDirect3D8* d3d = deviceList.direct3D;
    // Without Direct3D or a usable adapter there is nothing to create a device on.
    if (!d3d || deviceList.adapterCount == 0) return 2;
    AdapterEntry& adapter = deviceList.Current();
    const UINT ordinal = adapter.ordinal;

    D3DDISPLAYMODE desktop = {};
    const bool haveDesktop = SUCCEEDED(d3d->GetAdapterDisplayMode(ordinal, &desktop));
    if (!haveDesktop && settings.UseDesktopSettings) {
        log.Write("Cant get Desktop DisplayMode!");
        return 1;
    }

    presentParameters = {};
    if (windowedDevelopment) {
        // Must come before the client size is read. The 800 x 600 includes any frame and caption,
        // so the back buffer can be smaller than that.
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 800, 600, SWP_SHOWWINDOW);
        SetClientSize(window, presentParameters);
        presentParameters.BackBufferFormat = desktop.Format;
        presentParameters.BackBufferCount = 0;
        presentParameters.Windowed = TRUE;
    } else if (settings.UseDesktopSettings) {
        SetClientSize(mainWindow, presentParameters);
        // A 24-bit desktop format is replaced by 16-bit R5G6B5 for the back buffer; other desktop
        // formats are taken as they are.
        presentParameters.BackBufferFormat = desktop.Format == D3DFMT_R8G8B8 ? D3DFMT_R5G6B5 : desktop.Format;
        presentParameters.BackBufferCount = 1;
        presentParameters.Windowed = FALSE;
    } else {
        const ModeEntry& mode = adapter.modes[adapter.selectedMode];
        presentParameters.BackBufferWidth = mode.width;
        presentParameters.BackBufferHeight = mode.height;
        presentParameters.BackBufferFormat = mode.format;
        presentParameters.BackBufferCount = 1;
        presentParameters.Windowed = FALSE;
    }
    // Direct3D 8 allows multisampling only with the discard swap effect, so MultiSampleType below
    // depends on this choice.
    presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.FullScreen_RefreshRateInHz = 0;
    presentParameters.MultiSampleType = adapter.multisampleType;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = adapter.depthFormat;

    const D3DFORMAT format = presentParameters.BackBufferFormat;
    // The depth format and the sample type come from the adapter's entry, while the back buffer
    // format depends on the branch taken above. Each is therefore checked against the final format
    // and lowered by itself: depth to D16, antialiasing to none.
    if (FAILED(d3d->CheckDepthStencilMatch(ordinal, D3DDEVTYPE_HAL, format, format,
                                           presentParameters.AutoDepthStencilFormat)))
        presentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    if (FAILED(d3d->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, format, FALSE,
                                               presentParameters.MultiSampleType)))
        presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;

    // Hardware vertex processing goes with bit 0x40 of DevCaps (D3DDEVCAPS_TLVERTEXSYSTEMMEMORY,
    // not the transform-and-light bit) and vertex shaders of version 1.0 or later.
    const bool hardwareVertices = (adapter.caps.DevCaps & D3DDEVCAPS_TLVERTEXSYSTEMMEMORY) != 0 &&
                                  adapter.caps.VertexShaderVersion >= D3DVS_VERSION(1, 0);
    const DWORD behaviour =
        hardwareVertices ? D3DCREATE_HARDWARE_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    device = nullptr;
    if (FAILED(d3d->CreateDevice(ordinal, D3DDEVTYPE_HAL, window, behaviour, &presentParameters, &device))) {
        device = nullptr;
        log.Write("Cant create HAL D3D_Device, try use safe mode.");
        // The second attempt lowers everything that may have been refused: no antialiasing, 16-bit
        // colour and depth, 640 x 480 and software vertices. Windowed and the swap effect carry
        // over from the first attempt.
        presentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
        presentParameters.AutoDepthStencilFormat = D3DFMT_D16;
        presentParameters.BackBufferFormat = D3DFMT_R5G6B5;
        presentParameters.BackBufferWidth = 640;
        presentParameters.BackBufferHeight = 480;
        if (FAILED(d3d->CreateDevice(ordinal, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &presentParameters, &device))) {
            device = nullptr;
            log.Write("Cant create any HAL D3D_Device!");
            return 2;
        }
    }

    // Both managers need the device before ShowLoadingScreen, which creates its quad through the
    // buffer pool. The format passed is read from presentParameters, so it is the fallback's when
    // the second attempt succeeded.
    Textures.AttachDevice(d3d, device, presentParameters.BackBufferFormat, window, ordinal);
    BufferPool.AttachDevice(device, window);
    const D3DGAMMARAMP ramp = GammaRamp(settings.GmCntrl);
    device->SetGammaRamp(D3DSGR_CALIBRATE, &ramp);

    log.Write("Create D3D_Device Complete");
    SetDeviceState(device);
    log.Write("Init D3D_Device Complete");
    ShowLoadingScreen(device);
    return 0;
}

// Brings a lost device back with the parameters creation ended with, the fallback's included.
// Device objects are dropped before the Reset and restored after it, through hooks that derived
// classes override.
HRESULT SaverApp::ResetDevice() {
    // Direct3D refuses a Reset while default-pool targets live: the texture stages let go of
    // the targets they hold, the targets go, and they come back once the device is usable again.
    for (DWORD stage = 0; stage < TextureManager::kMaxStages; ++stage)
        device->SetTexture(stage, nullptr);
    Textures.ReleaseTargets();
    InvalidateDeviceObjects();
    const HRESULT hr = device->Reset(&presentParameters);
    // On failure the targets and device objects stay released and the error goes to the caller;
    // nothing is recreated on a device that is still unusable.
    if (FAILED(hr)) return hr;
    Textures.RecreateTargets();
    RestoreDeviceObjects(device);
    // A Reset returns render states, stage states and transforms to their defaults, so the whole
    // state is set again.
    SetDeviceState(device);
    return D3D_OK;
}

// The base state: one texture modulated by the vertex colour, with blend factors that add the
// source, weighted by its alpha, to the frame. Blending itself is not switched on here;
// RenderOverlay does that around its own drawing.
int SaverApp::SetDeviceState(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_ALPHAREF, 32);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetStageFilters(d, 0);
    d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);

    // With lighting off the material has no effect on the picture; it counts only once lighting is
    // enabled.
    D3DMATERIAL8 material = {};
    material.Diffuse = material.Ambient = material.Specular = Colour(1, 1, 1, 1);
    material.Power = 50.0f;
    d->SetMaterial(&material);

    const D3DMATRIX world = Identity();
    d->SetTransform(D3DTS_WORLD, &world);
    // The field values go to tan as radians: 27 / 2 = 13.5 for each half field.
    const D3DMATRIX projection = Projection(27.0f, 27.0f, 0.0f, 150.0f);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    return 0;
}

// Places the view one unit in front of the origin, looking along +z. The elapsed time is unused
// because this view does not move.
int SaverApp::UpdateFrame(IDirect3DDevice8* d, float) {
    const D3DXVECTOR3 eye(0.0f, 0.0f, -1.0f), target(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    BuildViewMatrix(&view, &eye, &target, &up);
    d->SetTransform(D3DTS_VIEW, &view);
    return 0;
}

// Clears to opaque blue and draws only the overlay, which has to lie between BeginScene and
// EndScene.
int SaverApp::RenderFrame(IDirect3DDevice8* d) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    d->BeginScene();
    RenderOverlay(d);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    return 0;
}

// Succeeds when the adapter's capabilities can be read at all; the values in them do not affect
// the result.
HRESULT LandscapeApp::CheckDeviceCaps() {
    if (!deviceList.direct3D) return E_FAIL;
    D3DCAPS8 caps;
    return deviceList.direct3D->GetDeviceCaps(deviceList.Current().ordinal, D3DDEVTYPE_HAL, &caps);
}

int LandscapeApp::SetDeviceState(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Stage 1 reads the first set of texture coordinates, so both textures can be laid over
    // geometry that carries one set.
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);

    // SetRenderState takes a DWORD, so the floats are passed as their bit patterns. The linear
    // factor is (end - depth) / (end - start): a fog depth of 550 keeps 1650 / 2200 = 0.75 of the
    // scene's colour.
    d->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    d->SetRenderState(D3DRS_FOGEND, FloatBits(2200.0f));
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFFA0A0A0);

    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha comes from the vertex colour alone, so the alpha channel of the stage 0 texture is
    // ignored. Colour is texture 0 times vertex colour, then times texture 1 in the next stage.
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    d->SetRenderState(D3DRS_ALPHAREF, 48);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    for (DWORD stage = 0; stage < 2; ++stage) {
        d->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }

    d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // Normals are brought back to unit length after the world transform, so a scaled model is not
    // lit too brightly or too darkly.
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);

    D3DMATERIAL8 material = {};
    material.Diffuse = Colour(1, 1, 1, 1);
    material.Ambient = Colour(0.85f, 0.85f, 0.85f, 1);
    material.Specular = Colour(0.8f, 0.8f, 0.8f, 1);
    material.Power = 25.0f;
    d->SetMaterial(&material);

    // The light shines from where the sun stands: azimuth 225, elevation 20 degrees.
    const float azimuth = 225.0f * kRadiansPerDegree, elevation = 20.0f * kRadiansPerDegree;
    D3DLIGHT8 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Colour(0.85f, 0.85f, 0.55f, 0);
    light.Specular = Colour(0.9f, 0.9f, 0.9f, 0);
    light.Ambient = Colour(0.65f, 0.65f, 0.55f, 0);
    light.Range = 250.0f;
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.01f;
    light.Attenuation2 = 0.0001f;
    // Direct3D wants the direction the light travels, hence the minus signs on the vector towards
    // the sun. The angles give about (0.664, -0.342, 0.664), already of unit length. Range and
    // attenuation play no part for a directional light.
    light.Direction = D3DVECTOR{-std::cos(azimuth) * std::cos(elevation), -std::sin(elevation),
                                -std::sin(azimuth) * std::cos(elevation)};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);

    const D3DMATRIX world = Identity();
    d->SetTransform(D3DTS_WORLD, &world);
    // A horizontal field of 54 and a vertical one of 44 degrees, whatever the screen's shape.
    const D3DMATRIX projection = Projection(0.9424778f, 0.7679449f, 0.05f, 300.0f);
    d->SetTransform(D3DTS_PROJECTION, &projection);

    // Covers two stages more than the loop above but sets only the minifying and magnifying
    // filters, so linear mip filtering stays limited to stages 0 and 1.
    for (DWORD stage = 0; stage < 4; ++stage)
        SetStageFilters(d, stage);
    // The state is left with depth testing and lighting off, although light 0 stays set up and
    // enabled. Drawing that needs either one has to switch it on.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    return 0;
}
