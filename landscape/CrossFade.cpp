// The cross-fade's target, its fade weight and the two-pass blend over the frame.
#include "landscape/CrossFade.h"

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "platform/d3dx8/D3DX8Tex.h"

namespace {

// trunc(v) & 0xFF for a weight already held within 0..255.
DWORD WeightByte(float v) {
    return static_cast<DWORD>(static_cast<std::int32_t>(v)) & 0xFF;
}

} // namespace

bool CrossFade::CreateQuad() {
    BufferPool.CreateVertexBuffer(quad, ScreenVertex::kFvf, 4);
    auto* vertices = static_cast<ScreenVertex*>(BufferPool.LockVertexBuffer(quad.value));
    if (!vertices) return false;
    InitScreenQuad(vertices);
    BufferPool.UnlockVertexBuffer(quad.value);
    return true;
}

void CrossFade::Create(IDirect3DDevice8* device, D3DFORMAT targetFormat, D3DFORMAT depthFormat) {
    Release();
    UINT side = kMaxSide;
    D3DCAPS8 caps = {};
    if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth < side) side = caps.MaxTextureWidth;
    if (FAILED(D3DXCreateTexture(device, side, side, 1, D3DUSAGE_RENDERTARGET, targetFormat, D3DPOOL_DEFAULT,
                                 &target))) {
        target = nullptr;
        return;
    }
    if (FAILED(device->CreateDepthStencilSurface(side, side, depthFormat, D3DMULTISAMPLE_NONE, &depth))) {
        depth = nullptr;
        ReleaseTargets();
        return;
    }
    if (!CreateQuad()) {
        ReleaseTargets();
        return;
    }
    active = true;
}

void CrossFade::Reset() {
    alpha = direction != 0 ? 0.0f : 255.0f;
}

void CrossFade::Update(float elapsed) {
    if (!active) return;
    if (direction != 0) {
        alpha += elapsed * speed;
        if (alpha > 255.0f) alpha = 255.0f;
    } else {
        alpha -= elapsed * speed;
        if (alpha < 0.0f) alpha = 0.0f;
    }
}

void CrossFade::Render(IDirect3DDevice8* device) {
    if (!active) return;
    const DWORD a = WeightByte(alpha);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The quads' alpha is the fade's weight: an alpha test left on by an earlier draw would
    // drop the whole fade once the weight fell below its reference.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The frame is darkened to (1 - a / 255) of itself: the quad's colour is ignored, its alpha used.
    BufferPool.WriteScreenQuad(quad.value, 0, 0, 1, 1, a << 24 | 0x00FFFFFF, 0, 0, 1, 1);
    device->SetVertexShader(ScreenVertex::kFvf);
    BufferPool.BindVertices(0, quad.value);
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    // Then the snapshot is added with weight a / 255.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    BufferPool.WriteScreenQuad(quad.value, 0, 0, 1, 1, a << 24 | DWORD{r} << 16 | DWORD{g} << 8 | b, 0, 0, 1,
                               1);
    device->SetTexture(0, target);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void CrossFade::ReleaseTargets() {
    if (target) target->Release();
    if (depth) depth->Release();
    target = nullptr;
    depth = nullptr;
}

void CrossFade::Release() {
    if (!active) return;
    ReleaseTargets();
    active = false;
    alpha = 0.0f;
}
