// The sun as a screen-space glow: each frame the sun's direction is projected to the
// screen, and inside a cone around the view axis a textured quad is drawn there, larger
// the nearer the sun is to the centre of the view. The cone test leaves a visible flag
// that gates the sun shafts. A chain of lens flares along the line from the sun through
// the screen centre has its own drawing operation, which the show does not call.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DX8Math.h"

// One lens flare: its place on the line from the screen centre (0) through the sun (-1)
// to the mirrored point (+1), its texture in the sun's table, its height as a fraction of
// the viewport height, and its colour (low byte of each channel).
struct FlareElement {
    float position = 0.0f;
    std::int32_t texture = 0;
    float size = 0.0f;
    std::int32_t r = 0, g = 0, b = 0;
};

class Sun {
public:
    static constexpr std::int32_t kTextureCount = 4;
    static constexpr std::int32_t kFlareCount = 6;

    Sun() = default;
    Sun(const Sun&) = delete;
    Sun& operator=(const Sun&) = delete;

    // The glow and flare quad: four ScreenVertex records in the managed pool.
    void CreateQuad(IDirect3DDevice8* device);
    // The glow texture and the flare textures from the scene archive, then the glow's
    // loaded sizes, angles and colour and the flare table.
    void LoadTextures();
    void RestoreDeviceObjects(IDirect3DDevice8*) {}
    // The cone test and the glow; sets the visible flag and the angle. Without a quad the
    // flag and the angle are still set and nothing is drawn. The glow turns the alpha test
    // off for its soft edge; blending, depth and lighting are the caller's.
    void RenderGlow(IDirect3DDevice8* device, float intensity);
    // The glow at 0.45 of its colour, then the six flares; the visible flag is left alone.
    void RenderGlowAndFlares(IDirect3DDevice8* device, float intensity);
    void ReleaseQuad();
    void DeleteDeviceObjects() {}

    float azimuth = 190.0f;  // degrees around the vertical, from +x towards +z
    float elevation = 20.0f; // degrees above the horizon
    float distance = 350.0f; // length of the sun vector
    IDirect3DVertexBuffer8* quad = nullptr;
    std::int32_t textureCount = 0;
    TextureRecord textures[kTextureCount]; // 0 the glow, 1 to 3 the flares
    std::int32_t flareCount = 0;
    FlareElement flares[kFlareCount];
    float baseSize = 0.3f;         // glow height at and beyond the inner angle, of the viewport height
    float extraSize = 0.75f;       // height added on the view axis
    float innerAngle = 20.0f;      // degrees; inside it the glow grows
    float visibilityAngle = 35.0f; // degrees; outside it nothing is drawn
    std::int32_t r = 255, g = 255, b = 255;
    bool visible = false;
    float angle = 0.0f; // degrees between the sun and the view axis at the last glow

private:
    // What the cone test read: the viewport and world x view without the view's translation.
    struct View {
        D3DVIEWPORT8 viewport = {};
        D3DXMATRIX worldView;
    };
    // Where the glow goes, as fractions of the viewport.
    struct Placement {
        float x = 0.0f, y = 0.0f; // screen position of the sun
        float size = 0.0f;        // quad height
    };

    D3DXVECTOR3 SunVector() const;
    // Sets angle; true when the sun lies inside the visibility cone.
    bool InCone(IDirect3DDevice8* device, View* view);
    Placement Place(IDirect3DDevice8* device, const View& view) const;
    DWORD GlowColour(float factor) const;
    void DrawGlow(IDirect3DDevice8* device, const View& view, const Placement& placement, float factor);
    void DrawFlares(IDirect3DDevice8* device, const View& view, const Placement& placement, float intensity);
};
