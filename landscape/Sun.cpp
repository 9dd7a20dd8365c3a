// The sun's glow and lens flares: the cone test against the view axis, the projection of
// the sun's direction to the screen, and the quads drawn there.
#include "landscape/Sun.h"

#include <cmath>
#include <cstdlib>

#include "core/Geometry.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"

namespace {

constexpr float kGlowWidth = 0.75f; // of the height: square on a 4:3 viewport
constexpr float kFlareGlowShare = 0.45f;

// Each row is position, texture, size, then red, green and blue. Negative positions lie on the
// sun's side of the screen centre, positive ones opposite it.
const FlareElement kFlares[Sun::kFlareCount] = {
    {-0.75f, 3, 0.12f, 50, 30, 5}, {-0.25f, 2, 0.17f, 128, 50, 50}, {0.05f, 1, 0.21f, 64, 25, 25},
    {0.5f, 2, 0.17f, 128, 50, 50}, {0.65f, 3, 0.12f, 60, 30, 60},   {0.95f, 1, 0.15f, 50, 20, 35},
};

// trunc(v) & 0xFF; a value no integer holds counts as 0.
DWORD LowByte(float v) {
    // The negated test also catches NaN, which could not be converted. Larger values wrap, so a
    // caller's intensity above 1 can turn a bright channel dark: 306 gives 50.
    if (!(std::fabs(v) < 1e18f)) return 0;
    return static_cast<DWORD>(static_cast<std::int64_t>(v)) & 0xFF;
}

// Loads the extracted bytes into a new texture entry named name in "Texture\".
TextureRecord LoadFlareTexture(const void* bytes, std::uint32_t size, const char* name) {
    // Without bytes the default record is returned, so a missing archive entry leaves that texture
    // unloaded and does not stop the others.
    TextureRecord record;
    if (bytes) record = Textures.LoadFromMemory(bytes, size, name, "Texture\\", false);
    return record;
}

// The entry's bytes (malloc'd, for the caller to free), or null when it is missing.
void* Extract(MemoryFile* archive, const char* entry, std::uint32_t* size) {
    void* bytes = nullptr;
    if (!ExtractFromArchive(&bytes, size, entry, archive, kSceneArchivePassword)) return nullptr;
    return bytes;
}

} // namespace

void Sun::CreateQuad(IDirect3DDevice8* device) {
    if (FAILED(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, ScreenVertex::kFvf,
                                          D3DPOOL_MANAGED, &quad))) {
        // A null quad is what both render functions test before drawing. The managed pool keeps
        // the buffer across a device reset, so RestoreDeviceObjects has nothing to do.
        quad = nullptr;
        return;
    }
    BYTE* bytes = nullptr;
    if (FAILED(quad->Lock(0, 0, &bytes, 0)) || !bytes) return;
    InitScreenQuad(reinterpret_cast<ScreenVertex*>(bytes));
    quad->Unlock();
}

// Besides the textures this overwrites the sizes, angles, colour and flare table, so adjustments
// to those fields must come after it.
void Sun::LoadTextures() {
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);
    textureCount = kTextureCount;
    for (TextureRecord& record : textures)
        record = TextureRecord();
    // The last source fills records 2 and 3 from a single extraction, giving each its own texture
    // entry.
    const struct {
        const char* entry;
        const char* name;
        int first, last; // records loaded from the entry's bytes, one texture entry each
    } sources[] = {{"Texture\\corona.tga", "corona.tga", 0, 0},
                   {"Texture\\coronacircle.tga", "coronacircle.tga", 1, 1},
                   {"Texture\\coronaringa.tga", "coronaringa.tga", 2, 3}};
    for (const auto& source : sources) {
        std::uint32_t size = 0;
        void* bytes = Extract(&archive, source.entry, &size);
        for (int i = source.first; i <= source.last; ++i)
            textures[i] = LoadFlareTexture(bytes, size, source.name);
        // Freed only after the inner loop, since two records may load from the same bytes; freeing
        // null is harmless.
        std::free(bytes);
    }
    // These replace the in-class defaults. extraSize is not set here and keeps 0.75, so on the
    // view axis the glow reaches 0.35 + 0.75 = 1.1 viewport heights.
    baseSize = 0.35f;
    innerAngle = 22.0f;
    visibilityAngle = 32.0f;
    r = 230;
    g = 180;
    b = 55;
    // Zero until now, so DrawFlares draws no flare before this function has run.
    flareCount = kFlareCount;
    for (int i = 0; i < kFlareCount; ++i)
        flares[i] = kFlares[i];
}

void Sun::ReleaseQuad() {
    if (quad) quad->Release();
    quad = nullptr;
}

// Spherical to Cartesian with y up. The defaults, azimuth 190, elevation 20 and distance 350, give
// about (-323.9, 119.7, -57.1).
D3DXVECTOR3 Sun::SunVector() const {
    const float e = elevation * kRadiansPerDegree, a = azimuth * kRadiansPerDegree;
    return {std::cos(e) * std::cos(a) * distance, std::sin(e) * distance,
            std::cos(e) * std::sin(a) * distance};
}

bool Sun::InCone(IDirect3DDevice8* device, View* view) {
    device->GetViewport(&view->viewport);
    D3DXMATRIX world, viewMatrix;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &viewMatrix);
    // Dropping the view's translation makes the sun a pure direction: walking does not shift it,
    // only turning the camera does. A translation in the world matrix would still count.
    viewMatrix._41 = viewMatrix._42 = viewMatrix._43 = 0.0f;
    MatrixMultiply(&view->worldView, &world, &viewMatrix);
    D3DXVECTOR4 v;
    const D3DXVECTOR3 sun = SunVector();
    D3DXVec3Transform(&v, &sun, &view->worldView);
    // The angle comes from the sideways offset over the depth in view space. (3, 4, 10) gives
    // atan(0.5), about 26.6 degrees, inside the loaded 32; (3, 4, -10), behind the eye, gives
    // -26.6 and is rejected below.
    angle = std::atan(std::sqrt(v.x * v.x + v.y * v.y) / v.z) / kRadiansPerDegree;
    // Zero offset over zero depth is NaN, which passes both comparisons, hence the separate test.
    return !(angle < 0.0f || angle > visibilityAngle || std::isnan(angle));
}

// Needs InCone first: it uses the matrix stored in view and the angle that test left in the field.
Sun::Placement Sun::Place(IDirect3DDevice8* device, const View& view) const {
    D3DXMATRIX projection, full;
    device->GetTransform(D3DTS_PROJECTION, &projection);
    MatrixMultiply(&full, &view.worldView, &projection);
    D3DXVECTOR4 c;
    const D3DXVECTOR3 sun = SunVector();
    D3DXVec3Transform(&c, &sun, &full);
    Placement placement;
    // Maps the projected range -1..1 to 0..1, with y flipped because screen y runs downwards.
    // Projected (0.4, 0.4) becomes (0.7, 0.3).
    placement.x = (c.x / c.w + 1.0f) * 0.5f;
    placement.y = (1.0f - c.y / c.w) * 0.5f;
    placement.size = baseSize;
    // Grows linearly towards the axis: at 11 degrees with an inner angle of 22 the height is 0.35
    // + 0.75 * 0.5 = 0.725. An inner angle of 0 fails the condition, so it never divides.
    if (angle >= 0.0f && angle < innerAngle)
        placement.size = baseSize + extraSize * (innerAngle - angle) / innerAngle;
    return placement;
}

DWORD Sun::GlowColour(float factor) const {
    // Brightness is carried by the colour, with alpha fixed at 255. The channels wrap above 255:
    // red 230 at factor 1.2 is 276 and comes out as 20.
    return 0xFF000000u | LowByte(r * factor) << 16 | LowByte(g * factor) << 8 | LowByte(b * factor);
}

void Sun::DrawGlow(IDirect3DDevice8* device, const View& view, const Placement& placement, float factor) {
    // The glow's alpha is its soft edge: an alpha test left on by an earlier draw would cut
    // it into a hard disc.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    Textures.Bind(0, textures[0]);
    WriteScreenQuad(view.viewport, quad, placement.x - 0.5f * kGlowWidth * placement.size,
                    placement.y - 0.5f * placement.size, kGlowWidth * placement.size, placement.size,
                    GlowColour(factor), 0, 0, 1, 1);
    // DrawFlares relies on this vertex format and stream, and on the alpha test being off, so it
    // must follow DrawGlow.
    device->SetVertexShader(ScreenVertex::kFvf);
    device->SetStreamSource(0, quad, sizeof(ScreenVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

void Sun::DrawFlares(IDirect3DDevice8* device, const View& view, const Placement& placement,
                     float intensity) {
    const float dx = placement.x - 0.5f, dy = placement.y - 0.5f;
    // The axis is kept in the angle field; a sun on the centre has none.
    angle = 0.0f;
    if (dx != 0.0f || dy != 0.0f) {
        // atan alone cannot tell opposite quadrants apart, so the additions below restore the
        // direction: dx -0.2 and dy 0.2 give -45 + 180 = 135. A zero dx with nonzero dy divides to
        // infinity and gives plus or minus 90.
        angle = std::atan(dy / dx) / kRadiansPerDegree;
        if (dx < 0.0f)
            angle += 180.0f;
        else if (dx > 0.0f && dy < 0.0f)
            angle += 360.0f;
    }
    // Unlike the glow, a flare keeps its table colour and carries the intensity in alpha.
    const DWORD alpha = LowByte(255.0f * intensity) << 24;
    for (int i = 0; i < flareCount; ++i) {
        const FlareElement& flare = flares[i];
        // Subtracting mirrors the offset through the centre. With the sun at (0.7, 0.4), a flare
        // at position 0.5 lands at (0.4, 0.55).
        const float fx = 0.5f - flare.position * dx, fy = 0.5f - flare.position * dy;
        const DWORD colour = alpha | (flare.r & 0xFF) << 16 | (flare.g & 0xFF) << 8 | (flare.b & 0xFF);
        // The one quad is rewritten for each flare, so every write must be followed by its draw
        // before the next write.
        WriteScreenQuad(view.viewport, quad, fx - 0.5f * kGlowWidth * flare.size, fy - 0.5f * flare.size,
                        kGlowWidth * flare.size, flare.size, colour, 0, 0, 1, 1);
        const bool known = flare.texture >= 0 && flare.texture < textureCount;
        Textures.Bind(0, known ? textures[flare.texture] : TextureRecord());
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
}

void Sun::RenderGlow(IDirect3DDevice8* device, float intensity) {
    View view;
    visible = InCone(device, &view);
    if (!visible || !quad) return;
    DrawGlow(device, view, Place(device, view), intensity);
}

void Sun::RenderGlowAndFlares(IDirect3DDevice8* device, float intensity) {
    View view;
    if (!InCone(device, &view) || !quad) return;
    // Place must run before DrawFlares, which overwrites the angle that the glow's size depends
    // on.
    const Placement placement = Place(device, view);
    DrawGlow(device, view, placement, kFlareGlowShare * intensity);
    DrawFlares(device, view, placement, intensity);
}
