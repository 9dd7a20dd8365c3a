// SaverApp::ShowLoadingScreen, LoadDigitTextures and RenderOverlay: full-screen and glyph
// quads through the buffer pool's overlay quad. A quad that could not be created is
// never written or drawn.
#include "shell/Overlay.h"

#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "platform/d3dx8/D3DX8Tex.h"
#include "shell/SaverApp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

// Draws the loading picture, the clock and the frame rate as textured quads that share one
// four-vertex buffer. ShowLoadingScreen creates that buffer, so it has to run before RenderOverlay
// can draw anything. The clock and frame-rate helpers turn text into glyph numbers with positions,
// and RenderOverlay places and colours them. Those numbers index this table and the textures
// LoadDigitTextures fills from it, so its order is fixed: digits at their own value, the colon at
// 10.
const char* const DigitGlyphFiles[DigitGlyph::Count] = {
    "digit_0.JPG",    "digit_1.JPG",   "digit_2.JPG", "digit_3.JPG", "digit_4.JPG",
    "digit_5.JPG",    "digit_6.JPG",   "digit_7.JPG", "digit_8.JPG", "digit_9.JPG",
    "digit_ddot.JPG", "digit_dot.JPG", "digit_A.JPG", "digit_M.JPG", "digit_P.JPG",
};

namespace {

constexpr std::uint16_t kMediaArchive = 452;
// Archive 452 is not encrypted; its password text is empty.
constexpr const char* kMediaArchivePassword = nullptr;
// The shadow starts at the same corner as its glyph and is 7 percent larger, so it shows along the
// two far edges.
constexpr float kShadowScale = 1.07f;

// Relies on ':' following '9' in ASCII: '7' gives 7 and ':' gives 10, the colon's place in the
// table. Other characters need their own handling.
int GlyphOf(char c) {
    return c - '0';
}

// The loading picture, at its own size or else at 128 x 128 in 16 bits; null when neither loads.
IDirect3DTexture8* LoadLoadingPicture(IDirect3DDevice8* device) {
    MemoryFile archive = {};
    LoadMediaData(&archive, kMediaArchive);
    void* bytes = nullptr;
    std::uint32_t size = 0;
    if (!ExtractFromArchive(&bytes, &size, "Notification\\Loader.jpg", &archive, kMediaArchivePassword))
        return nullptr;
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, bytes, size, 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                                   D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                   nullptr, &texture))) {
        texture = nullptr;
        if (FAILED(D3DXCreateTextureFromFileInMemoryEx(device, bytes, size, 128, 128, 0, 0, D3DFMT_R5G6B5,
                                                       D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                       nullptr, nullptr, &texture)))
            texture = nullptr;
    }
    // Freed only here because the second attempt decodes the same bytes.
    std::free(bytes);
    return texture;
}

} // namespace

// Expects eight characters as in "13:05:09" and returns how many glyphs were written. In 12-hour
// form that time becomes 1:05:09 PM with 9 glyphs: the tens place is left out but position 0 stays
// empty, so the rest does not shift. "00:05:09" becomes 12:05:09 AM and fills all 10.
int ClockGlyphs(const char* time, bool twentyFourHours, PlacedGlyph out[10]) {
    if (twentyFourHours) {
        for (int i = 0; i < 8; ++i)
            out[i] = {GlyphOf(time[i]), i};
        return 8;
    }
    const int hour = GlyphOf(time[0]) * 10 + GlyphOf(time[1]);
    const bool am = hour < 12;
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    int n = 0;
    if (shown >= 10) out[n++] = {shown / 10, 0};
    out[n++] = {shown % 10, 1};
    for (int i = 2; i < 8; ++i)
        out[n++] = {GlyphOf(time[i]), i};
    out[n++] = {am ? DigitGlyph::LetterA : DigitGlyph::LetterP, 8};
    out[n++] = {DigitGlyph::LetterM, 9};
    return n;
}

// The longest value, -2147483648, has 11 characters and fits with its terminator. A minus sign
// lies below '0' and is shown as the dot.
int FpsGlyphs(std::int32_t fps, PlacedGlyph out[12]) {
    char text[12];
    std::snprintf(text, sizeof text, "%i", fps);
    int n = 0;
    for (; text[n]; ++n)
        out[n] = {text[n] < '0' ? DigitGlyph::Dot : GlyphOf(text[n]), n};
    return n;
}

int SaverApp::ShowLoadingScreen(IDirect3DDevice8* device) {
    overlayQuad = SlotHandle();
    BufferPool.CreateVertexBuffer(overlayQuad, ScreenVertex::kFvf, 4);
    const std::int32_t quad = overlayQuad.value;
    if (auto* v = static_cast<ScreenVertex*>(BufferPool.LockVertexBuffer(quad))) {
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i)
            v[i] = ScreenVertex({0.0f, 0.0f, 0.99f}, 0.5f, uv[i][0], uv[i][1], 0xFFFFFFFFu);
        BufferPool.UnlockVertexBuffer(quad);
    }
    IDirect3DTexture8* picture = LoadLoadingPicture(device);
    log.Write("Load Loading Texture complete.");
    // Each pass flips frameParity, so after two presented frames it is back at its starting value.
    for (int frame = 0; frame < 2; ++frame) {
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_ZENABLE, 0);
        if (overlayQuad.IsValid()) {
            BufferPool.WriteScreenQuad(quad, 0, 0, 1, 1, 0xFFFFFFFFu, 0, 0, 1, 1);
            BufferPool.BindVertices(0, quad);
            device->SetTexture(0, picture);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->EndScene();
        frameParity = 1 - frameParity;
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    log.Write("Draw Loading Screen complete.");
    if (picture) {
        // The texture stage holds a reference of its own, so it is cleared first to let the
        // Release free the picture.
        device->SetTexture(0, nullptr);
        picture->Release();
    }
    log.Write("Unload Loading Data complete.");
    log.Write("");
    return 0;
}

int SaverApp::LoadDigitTextures(IDirect3DDevice8*) {
    MemoryFile archive = {};
    LoadMediaData(&archive, kMediaArchive);
    for (int i = 0; i < DigitGlyph::Count; ++i) {
        const std::string entry = std::string("Digits\\") + DigitGlyphFiles[i];
        void* bytes = nullptr;
        std::uint32_t size = 0;
        // A missing image leaves its glyph's record as it was, and the remaining glyphs still
        // load.
        if (!ExtractFromArchive(&bytes, &size, entry.c_str(), &archive, kMediaArchivePassword)) continue;
        glyphs[i] = Textures.LoadFromMemory(bytes, size, DigitGlyphFiles[i], "Digits\\", true);
        std::free(bytes);
    }
    log.Write("Load Digit textures complete");
    return 0;
}

int SaverApp::RenderOverlay(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    if (overlayQuad.IsValid()) {
        const std::int32_t quad = overlayQuad.value;
        device->SetTexture(0, nullptr);
        // The alpha function set with the device state is greater-or-equal, so a reference of 0
        // lets every pixel pass. It is not put back afterwards.
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        BufferPool.BindVertices(0, quad);
        // Sizes and positions are fractions of the screen, where 1 is its full extent. Entries 3
        // and 4 place the clock, 5 and 6 the frame rate.
        const float height = overlayLayout[0], width = overlayLayout[1], spacing = overlayLayout[2];
        const DWORD colour = 0xFF000000u | (DWORD{overlayColour[0]} << 16) | (DWORD{overlayColour[1]} << 8) |
                             DWORD{overlayColour[2]};
        auto draw = [&](const PlacedGlyph* placed, int count, float baseX, float baseY) {
            for (int i = 0; i < count; ++i) {
                const float x = baseX + placed[i].position * width * spacing;
                Textures.Bind(0, glyphs[placed[i].glyph]);
                // The glyph images work as masks without an alpha channel. This pass multiplies
                // the frame by one minus the image, so white strokes turn it black and black
                // surroundings leave it alone. The second pass then adds the overlay colour onto
                // the darkened strokes.
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
                BufferPool.WriteScreenQuad(quad, x, baseY, width * kShadowScale, height * kShadowScale,
                                           0xFFFFFFFFu, 0, 0, 1, 1);
                device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
                BufferPool.WriteScreenQuad(quad, x, baseY, width, height, colour, 0, 0, 1, 1);
                device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            }
        };
        PlacedGlyph placed[12];
        if (settings.ShowTime) {
            const std::time_t now = std::time(nullptr);
            std::tm local = {};
            localtime_r(&now, &local);
            char text[16];
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
            const bool full = settings.DigClock_24H != 0;
            // AM or PM takes two more positions, so the 12-hour clock starts two steps earlier:
            // its last position, 9, lands where position 7 ends the 24-hour clock.
            const float baseX = overlayLayout[3] - (full ? 0.0f : 2 * width * spacing);
            draw(placed, ClockGlyphs(text, full, placed), baseX, overlayLayout[4]);
        }
        if (settings.ShowFPS) draw(placed, FpsGlyphs(fpsValue, placed), overlayLayout[5], overlayLayout[6]);
    }
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    return 0;
}
