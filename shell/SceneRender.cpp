// The frame's passes: the scene in its fixed order with the render states set between
// the objects' own draws, the sun shafts drawn into a small target and added over the
// frame, the overlay, and the present.
#include <cstdint>
#include <initializer_list>

#include "core/Geometry.h"
#include "core/SceneFrame.h"
#include "core/TextureManager.h"
#include "shell/LandscapeApp.h"

namespace {

constexpr DWORD kSceneAmbient = 0xFF191919;
constexpr DWORD kRiverAmbient = 0xFF4B4B4B;
constexpr int kShaftCopies = 7;
constexpr float kShaftStep = 0.05f;

void SetState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value) {
    device->SetRenderState(state, value);
}

struct StateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// The states in the order given.
void SetStates(IDirect3DDevice8* device, std::initializer_list<StateValue> states) {
    for (const StateValue& s : states) device->SetRenderState(s.state, s.value);
}

// Stage 0's colour (or, with D3DTSS_ALPHAOP, its alpha) as op of TEXTURE and arg2.
void SetStageColour(IDirect3DDevice8* device, D3DTEXTUREOP op, DWORD arg2) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
}

void SetStageAlpha(IDirect3DDevice8* device, D3DTEXTUREOP op) {
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// c0 = (0, 0.5, 1, 2), c1.x = the shader clock, c4 to c7 = transpose(view x projection).
void SetWaterConstants(IDirect3DDevice8* device) {
    const float numbers[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    const float clock[4] = {ShaderClock, 0.0f, 0.0f, 0.0f};
    device->SetVertexShaderConstant(0, numbers, 1);
    device->SetVertexShaderConstant(1, clock, 1);
    D3DXMATRIX view, projection, product, transposed;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&product, &view, &projection);
    D3DXMatrixTranspose(&transposed, &product);
    device->SetVertexShaderConstant(4, &transposed, 4);
}

} // namespace

int LandscapeApp::RenderFrame(IDirect3DDevice8* device) {
    BeginPass("clear");
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    RenderScene(device);
    BeginPass("shafts");
    D3DVIEWPORT8 viewport = {};
    device->GetViewport(&viewport);
    if (sun.visible && RenderSunRays(device)) BlendSunShafts(device, viewport);
    BeginPass("fade");
    if (fade.alpha > 0.0f) {
        SetState(device, D3DRS_ALPHABLENDENABLE, TRUE);
        fade.Render(device);
    }
    BeginPass("overlay");
    RenderOverlay(device);
    BeginPass("present");
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return 0;
}

void LandscapeApp::RenderScene(IDirect3DDevice8* device) {
    // The sky box, behind everything: no depth test.
    BeginPass("sky");
    SetStates(device, {{D3DRS_LIGHTING, TRUE}, {D3DRS_FOGENABLE, FALSE}, {D3DRS_ALPHABLENDENABLE, FALSE},
                       {D3DRS_ZENABLE, FALSE}});
    sky.Render(device, 0);

    // The sun's glow, added; it also decides whether the sun is in view this frame.
    BeginPass("sun");
    SetState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    sun.RenderGlow(device, 1.0f);

    // The terrain and its shadow overlay.
    BeginPass("terrain");
    SetStates(device, {{D3DRS_ZENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_ALPHAREF, 48},
                       {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_DESTBLEND, D3DBLEND_ONE},
                       {D3DRS_AMBIENT, kSceneAmbient}, {D3DRS_LIGHTING, TRUE}});
    SetStageColour(device, D3DTOP_MODULATE, D3DTA_DIFFUSE);
    SetStageAlpha(device, D3DTOP_SELECTARG2);
    SetWaterConstants(device);
    terrain.Render(device);
    shadow.Render(device);

    // The placed models, with stage 1 for their second texture.
    BeginPass("models");
    SetStageColour(device, D3DTOP_MODULATE, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTexture(1, nullptr);
    SetState(device, D3DRS_AMBIENT, kSceneAmbient);
    objects.Render(device);

    // The river.
    BeginPass("river");
    SetStates(device, {{D3DRS_FOGENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_ALPHABLENDENABLE, FALSE},
                       {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_ZENABLE, TRUE},
                       {D3DRS_ZWRITEENABLE, TRUE}, {D3DRS_LIGHTING, TRUE}, {D3DRS_AMBIENT, kRiverAmbient}});
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetVertexShader(LitVertex::kFvf);
    river.Render(device);

    // The smoke.
    BeginPass("smoke");
    SetStates(device, {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_LIGHTING, FALSE}});
    smoke.Render(viewYaw, viewPitch, device);

    // The grass.
    BeginPass("grass");
    SetStageAlpha(device, D3DTOP_MODULATE);
    SetStates(device, {{D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAREF, 48}, {D3DRS_ALPHABLENDENABLE, TRUE},
                       {D3DRS_LIGHTING, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}});
    Grass.Render(device);

    // What the scene leaves for the passes after it.
    SetStates(device, {{D3DRS_AMBIENT, 0xFFFFFFFF}, {D3DRS_ZENABLE, TRUE}, {D3DRS_ZWRITEENABLE, TRUE}});
    SetStageAlpha(device, D3DTOP_MODULATE);
    SetStates(device, {{D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_LIGHTING, FALSE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                       {D3DRS_DESTBLEND, D3DBLEND_ONE}});
}

// The glow with every placed object as a black silhouette over it, drawn into the sun-ray
// target. False, with the target untouched, when the target, its depth surface or the
// screen quad is missing or the device refuses the target.
bool LandscapeApp::RenderSunRays(IDirect3DDevice8* device) {
    if (!ScreenQuadBuffer || !Textures.IsLoaded(SunRayTarget) || !Textures.IsLoaded(SunRayDepth)) return false;
    SetState(device, D3DRS_LIGHTING, FALSE);
    IDirect3DSurface8* keptTarget = nullptr;
    IDirect3DSurface8* keptDepth = nullptr;
    device->GetRenderTarget(&keptTarget);
    device->GetDepthStencilSurface(&keptDepth);
    IDirect3DSurface8* rays = Textures.GetSurface(SunRayTarget, 0);
    IDirect3DSurface8* raysDepth = Textures.GetSurface(SunRayDepth, 0);
    const bool drawn = rays && raysDepth && SUCCEEDED(device->SetRenderTarget(rays, raysDepth));
    if (drawn) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        SetState(device, D3DRS_ZENABLE, FALSE);
        SetState(device, D3DRS_ALPHABLENDENABLE, TRUE);
        sun.RenderGlow(device, 1.0f);

        SetState(device, D3DRS_ALPHABLENDENABLE, FALSE);
        SetState(device, D3DRS_TEXTUREFACTOR, 0);
        SetStageColour(device, D3DTOP_SELECTARG2, D3DTA_TFACTOR);
        objects.Render(device);

        SetStageColour(device, D3DTOP_MODULATE, D3DTA_DIFFUSE);
        SetState(device, D3DRS_ALPHABLENDENABLE, TRUE);
        SetState(device, D3DRS_LIGHTING, FALSE);
        device->SetRenderTarget(keptTarget, keptDepth);
    }
    if (rays) rays->Release();
    if (keptTarget) keptTarget->Release();
    if (keptDepth) keptDepth->Release();
    SetState(device, D3DRS_ZENABLE, TRUE);
    return drawn;
}

// Copy i is centred on the screen, 1 + 0.1 i of the viewport across, at the level
// trunc((1 - i / 9) x 255) in every channel: light streaks out from the sun.
void LandscapeApp::BlendSunShafts(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport) {
    device->SetVertexShader(ScreenVertex::kFvf);
    device->SetStreamSource(0, ScreenQuadBuffer, sizeof(ScreenVertex));
    SetState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    SetState(device, D3DRS_ZENABLE, FALSE);
    Textures.Bind(0, SunRayTarget);
    SetState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    SetState(device, D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    SetState(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (int i = 0; i < kShaftCopies; ++i) {
        const auto level = static_cast<DWORD>((kShaftCopies + 2 - i) * 255 / (kShaftCopies + 2));
        const float offset = -static_cast<float>(i) * kShaftStep;
        const float size = 1.0f + 2.0f * static_cast<float>(i) * kShaftStep;
        WriteScreenQuad(viewport, ScreenQuadBuffer, offset, offset, size, size,
                        level << 24 | level << 16 | level << 8 | level, 0.0f, 0.0f, 1.0f, 1.0f);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    SetState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetState(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// The scene from the view before the cut, with its shafts, into the fade's target; without
// the target the cut stays a hard cut.
void LandscapeApp::SnapshotFrame(IDirect3DDevice8* device) {
    if (!fade.active) return;
    device->BeginScene();
    IDirect3DSurface8* keptTarget = nullptr;
    IDirect3DSurface8* keptDepth = nullptr;
    device->GetRenderTarget(&keptTarget);
    device->GetDepthStencilSurface(&keptDepth);
    IDirect3DSurface8* snapshot = nullptr;
    fade.target->GetSurfaceLevel(0, &snapshot);
    if (snapshot && SUCCEEDED(device->SetRenderTarget(snapshot, fade.depth))) {
        DWORD fill = D3DFILL_SOLID;
        device->GetRenderState(D3DRS_FILLMODE, &fill);
        if (fill == D3DFILL_WIREFRAME) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        else device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        RenderScene(device);
        if (sun.visible) {
            D3DVIEWPORT8 viewport = {};
            device->GetViewport(&viewport);
            if (RenderSunRays(device)) BlendSunShafts(device, viewport);
        }
        device->SetRenderTarget(keptTarget, keptDepth);
    }
    if (snapshot) snapshot->Release();
    if (keptTarget) keptTarget->Release();
    if (keptDepth) keptDepth->Release();
    device->EndScene();
}
