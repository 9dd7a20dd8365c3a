// The cross-fade of camera cuts: just before a cut the scene is rendered once into a
// square render target (the snapshot); from then on the snapshot is laid over each live
// frame with a weight that falls from full to nothing, so the old shot dissolves into the
// new one. Without its target the fade stays inactive and every cut is a hard cut.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"

class CrossFade {
public:
    static constexpr UINT kMaxSide = 1024;

    CrossFade() = default;
    CrossFade(const CrossFade&) = delete;
    CrossFade& operator=(const CrossFade&) = delete;

    // The snapshot target (side min(1024, the device's widest texture)) in targetFormat, its
    // depth surface in depthFormat, and the screen quad. Any failure leaves the fade
    // inactive with nothing held; a fade already made is released first.
    void Create(IDirect3DDevice8* device, D3DFORMAT targetFormat, D3DFORMAT depthFormat);
    // Restarts the fade: alpha 0 when fading in, 255 when fading out.
    void Reset();
    // Moves alpha by elapsed (tenths of a second) x speed towards the end of its direction.
    void Update(float elapsed);
    // Lays the snapshot over the frame with weight alpha / 255, with the alpha test off
    // (the weight is the quads' alpha); alpha blending is the caller's.
    void Render(IDirect3DDevice8* device);
    // Lets go of the target and its depth surface: the fade is inactive, and with the
    // snapshot gone there is nothing left to fade (alpha 0). The quad slot is kept.
    void Release();

    bool active = false;
    float alpha = 0.0f;         // weight of the snapshot, 0..255
    float speed = 20.0f;        // change of alpha per tenth of a second
    std::int32_t direction = 1; // nonzero: alpha rises; 0: alpha falls
    SlotHandle quad;
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* depth = nullptr;
    std::uint8_t r = 255, g = 255, b = 255;

private:
    bool CreateQuad();
    void ReleaseTargets();
};
