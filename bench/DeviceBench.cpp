// Frames per second of the OpenGL Direct3D 8 device, headless at 1280 x 720: a frame of
// many lit, textured, alpha-tested triangles through the fixed-function path, and one of
// the same geometry through a vs.1.1 vertex shader. Prints one line per scene.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d8/GlDevice.h"
#include "platform/d3d8/ShaderTokens.h"

namespace {

// Times four kinds of frame on one device: an empty one, the field in a single draw, the field in
// 2000 draws, and the field through a vertex shader. main creates the textures, render state and
// vertex buffer once, and FramesPerSecond then repeats a frame with whatever state the device
// holds. That shared state makes the order matter: SetScene must come before SwayShader, which
// reads the matrices back, and lighting is turned off after the lit scenes. Reading back the
// presented picture marks both ends of a measurement.
constexpr UINT kWidth = 1280, kHeight = 720;
constexpr int kQuads = 20000; // 40000 triangles a frame
constexpr int kFrames = 60;

// The order and sizes of these fields are repeated in the shader's vertex declaration and must
// agree with the format code given to the device. A vertex takes 36 bytes: 12 position, 12 normal,
// 4 colour and 8 texture coordinates.
struct Vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};

// Small upright quads scattered over a field in front of the camera, like grass tufts.
std::vector<Vertex> Field() {
    std::vector<Vertex> vertices;
    // A fixed seed gives the same field on every run, which keeps results comparable.
    unsigned seed = 12345;
    auto random = [&seed] {
        // Unsigned overflow wraps, which the generator relies on. Fifteen of the upper bits are
        // then scaled to 0 to 1, both ends included.
        seed = seed * 214013u + 2531011u;
        return ((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int i = 0; i < kQuads; ++i) {
        // x lies in -30 to 30, z in 4 to 64 and s in 0.2 to 0.4. A quad is 2s wide and 2s high, so
        // its sides run from 0.4 to 0.8.
        const float x = random() * 60 - 30, z = random() * 60 + 4, s = 0.2f + random() * 0.2f;
        const D3DCOLOR c = D3DCOLOR_XRGB(120 + static_cast<DWORD>(random() * 100), 200, 90);
        const Vertex quad[4] = {{x - s, s * 2, z, 0, 0, -1, c, 0, 0},
                                {x + s, s * 2, z, 0, 0, -1, c, 1, 0},
                                {x - s, 0, z, 0, 0, -1, c, 0, 1},
                                {x + s, 0, z, 0, 0, -1, c, 1, 1}};
        // The two triangles share the edge between corners 1 and 2. Without an index buffer a quad
        // needs six vertices, 120000 for the whole field.
        for (int k : {0, 1, 2, 2, 1, 3})
            vertices.push_back(quad[k]);
    }
    return vertices;
}

// Asking for 0 levels gives the full mipmap chain, nine levels from 256 down to 1. Each is drawn
// from the formula at its own size, and the caller owns the returned reference.
IDirect3DTexture8* TuftTexture(IDirect3DDevice8* device) {
    IDirect3DTexture8* texture = nullptr;
    device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x) {
                // The sine makes about eight humps across whatever the level's width, and the
                // second factor falls from 1 in the top row towards 0 at the bottom. Halfway down,
                // a texel needs a sine above 0.6 to pass the 0.3 threshold.
                const float blade =
                    std::fabs(std::sin(x * 25.0f / desc.Width)) * (1 - float(y) / desc.Height);
                const DWORD alpha = blade > 0.3f ? 255 : 0;
                // Pitch is in bytes, hence the division by 4 to step in DWORDs. Clear texels carry
                // the same colour as opaque ones, so filtering across a blade's edge blends alpha
                // without changing the hue.
                static_cast<DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x] = (alpha << 24) | 0x00A0D070;
            }
        texture->UnlockRect(level);
    }
    return texture;
}

void SetScene(IDirect3DDevice8* device, IDirect3DTexture8* texture) {
    D3DMATRIX view = IdentityMatrix(), projection = IdentityMatrix();
    // Moves the world down by 1.5, which puts the eye 1.5 above the ground at y = 0.
    view._42 = -1.5f;
    projection._11 = 1.9626105f;
    projection._22 = 2.4750868f;
    // With w equal to z, these terms give depth 0 at z = 0.05 and depth 1 near z = 300, so the
    // field at 4 to 64 lies well inside.
    projection._33 = 1.0001667f;
    projection._34 = 1;
    projection._43 = -0.0500083f;
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {0.85f, 0.85f, 0.85f, 1};
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.85f, 0.85f, 0.55f, 0};
    light.Ambient = {0.65f, 0.65f, 0.55f, 0};
    // A unit vector. The quads' normal is (0, 0, -1), so they receive 0.664 of the diffuse light.
    light.Direction = {0.6644630f, -0.3420201f, 0.6644630f};
    device->SetMaterial(&material);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
    // Both sides are drawn, so the winding of the triangles does not matter.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 48);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetTexture(0, texture);
    // The first arguments keep their default, the texture, so colour and alpha are both texture
    // times diffuse.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (D3DTEXTURESTAGESTATETYPE filter : {D3DTSS_MINFILTER, D3DTSS_MAGFILTER, D3DTSS_MIPFILTER})
        device->SetTextureStageState(0, filter, D3DTEXF_LINEAR);
}

// A swaying-grass shader: oPos = (v0 + sway) x c4..c7, oD0 = c8, oT0 = v7.
DWORD SwayShader(IDirect3DDevice8* device) {
    auto dst = [](D3DSHADER_PARAM_REGISTER_TYPE t, DWORD n, DWORD mask = D3DSP_WRITEMASK_ALL) {
        return D3DShaderRegister(t, n) | mask;
    };
    auto src = [](D3DSHADER_PARAM_REGISTER_TYPE t, DWORD n, DWORD swizzle = D3DVS_NOSWIZZLE) {
        return D3DShaderRegister(t, n) | swizzle;
    };
    const DWORD yyyy = D3DVS_SWIZZLE(1, 1, 1, 1), xxxx = D3DVS_SWIZZLE(0, 0, 0, 0);
    // Worked example with c0 = (0.37, 2, -1, 0.15) and c1.x = 0: a vertex at z = 10 has phase
    // frc(3.7) = 0.7, which becomes 0.7 * 2 - 1 = 0.4. At height 0.6 that is 0.24, and times 0.15
    // it moves x by 0.036. Vertices at y = 0 stay put. The position is copied to r2 because input
    // registers cannot be written.
    const DWORD tokens[] = {
        D3DVS_VERSION(1, 1),
        // r0.x = frc(v0.z * c0.x + c1.x): a phase per row of tufts
        D3DSIO_MAD, dst(D3DSPR_TEMP, 0, D3DSP_WRITEMASK_0), src(D3DSPR_INPUT, 0, D3DVS_SWIZZLE(2, 2, 2, 2)),
        src(D3DSPR_CONST, 0, xxxx), src(D3DSPR_CONST, 1, xxxx), D3DSIO_FRC,
        dst(D3DSPR_TEMP, 0, D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1), src(D3DSPR_TEMP, 0),
        // a triangle wave of the phase, scaled by the height of the vertex
        D3DSIO_MAD, dst(D3DSPR_TEMP, 1), src(D3DSPR_TEMP, 0, xxxx), src(D3DSPR_CONST, 0, yyyy),
        src(D3DSPR_CONST, 0, D3DVS_SWIZZLE(2, 2, 2, 2)), D3DSIO_MUL, dst(D3DSPR_TEMP, 1), src(D3DSPR_TEMP, 1),
        src(D3DSPR_INPUT, 0, yyyy), D3DSIO_MOV, dst(D3DSPR_TEMP, 2), src(D3DSPR_INPUT, 0), D3DSIO_MAD,
        dst(D3DSPR_TEMP, 2, D3DSP_WRITEMASK_0), src(D3DSPR_TEMP, 1, xxxx),
        src(D3DSPR_CONST, 0, D3DVS_SWIZZLE(3, 3, 3, 3)), src(D3DSPR_INPUT, 0, xxxx), D3DSIO_M4x4,
        dst(D3DSPR_RASTOUT, 0), src(D3DSPR_TEMP, 2), src(D3DSPR_CONST, 4), D3DSIO_MOV, dst(D3DSPR_ATTROUT, 0),
        src(D3DSPR_CONST, 8), D3DSIO_MOV, dst(D3DSPR_TEXCRDOUT, 0), src(D3DSPR_INPUT, 7), D3DSIO_END};
    // The skip counts DWORDs: three for the normal and one for the colour, which the shader does
    // not read. Texture coordinates therefore start at byte 28 and go to v7, the register the
    // tokens name.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_SKIP(4),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
    DWORD handle = 0;
    if (FAILED(device->CreateVertexShader(declaration, tokens, &handle, 0))) return 0;
    // The matrices are read once, so a later SetTransform does not reach the shader's constants.
    D3DMATRIX view, projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    // Row 0 holds the sway factors. Row 1 is the clock, which FramesPerSecond overwrites before
    // each shaded frame.
    float c[9][4] = {{0.37f, 2.0f, -1.0f, 0.15f}, {0.0f, 0, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            // Direct3D multiplies a row vector by the matrix, while m4x4 takes the dot product of
            // the position with each of four registers. Register 4 + r must therefore hold column
            // r of the product.
            float sum = 0;
            for (int j = 0; j < 4; ++j)
                sum += view.m[k][j] * projection.m[j][r];
            c[4 + r][k] = sum; // transpose(view x projection)
        }
    const float colour[4] = {0.6f, 0.85f, 0.4f, 1};
    std::memcpy(c[8], colour, sizeof colour);
    device->SetVertexShaderConstant(0, c, 9);
    return handle;
}

// primitives 0 measures the frame alone: clear and present. draws > 1 splits the
// primitives into that many draws, alternating between the two textures.
double FramesPerSecond(GlDevice* device, DWORD shader, UINT primitives, UINT draws,
                       IDirect3DTexture8* textures[2], float* clock) {
    auto frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        device->SetVertexShader(shader);
        // Handles from CreateVertexShader have the lowest bit set and fixed-function format codes
        // have it clear, so 0x152 skips the clock.
        if ((shader & 1) != 0) {
            const float phase[4] = {*clock, 0, 0, 0};
            device->SetVertexShaderConstant(1, phase, 1);
            *clock += 0.01f;
        }
        if (draws <= 1) {
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, primitives);
        } else {
            // Many small draws with state and texture changes between them, as objects are drawn.
            const UINT each = primitives / draws;
            // With 40000 primitives and 2000 draws, each is 20 triangles, so draw d starts at
            // vertex d * 60. The division drops a remainder, so draws should divide primitives
            // evenly.
            for (UINT d = 0; d < draws; ++d) {
                device->SetTexture(0, textures[d % 2]);
                // The reference cycles through 48, 98 and 148 while the texture alternates, so
                // both differ from one draw to the next.
                device->SetRenderState(D3DRS_ALPHAREF, 48 + 50 * (d % 3));
                device->DrawPrimitive(D3DPT_TRIANGLELIST, d * each * 3, each);
            }
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    frame(); // warm up: programs compiled, buffers uploaded
    // Waits for the warm-up frame, whose work would otherwise run into the timed part. The pixels
    // themselves are not used.
    device->ReadPresented(&pixels, &w, &h);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i)
        frame();
    device->ReadPresented(&pixels, &w, &h); // waits for the last frame
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return kFrames / seconds;
}

} // namespace

int main() {
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kWidth;
    parameters.BackBufferHeight = kHeight;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    IDirect3DDevice8* created = nullptr;
    // The null test must come first, since CreateDevice is called through d3d.
    if (d3d == nullptr ||
        FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                 &created))) {
        std::fprintf(stderr, "device_bench: no OpenGL device\n");
        return 1;
    }
    // ReadPresented is called through the concrete type, so the interface pointer is cast once
    // here.
    auto* device = static_cast<GlDevice*>(created);
    IDirect3DTexture8* texture = TuftTexture(device);
    SetScene(device, texture);
    const std::vector<Vertex> field = Field();
    IDirect3DVertexBuffer8* buffer = nullptr;
    // 120000 vertices of 36 bytes come to 4320000 bytes.
    const UINT bytes = static_cast<UINT>(field.size() * sizeof(Vertex));
    device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED, &buffer);
    BYTE* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, field.data(), bytes);
    buffer->Unlock();
    // The buffer stays bound for all four measurements.
    device->SetStreamSource(0, buffer, sizeof(Vertex));

    float clock = 0;
    // The second texture has the same picture but is a separate object, so alternating makes the
    // device switch textures while the image stays alike.
    IDirect3DTexture8* textures[2] = {texture, TuftTexture(device)};
    std::printf("device_bench %ux%u, empty frame (clear and present): %.1f frames/s\n", kWidth, kHeight,
                FramesPerSecond(device, 0x152, 0, 1, textures, &clock));
    const double fixed = FramesPerSecond(device, 0x152, 2 * kQuads, 1, textures, &clock);
    std::printf("device_bench %ux%u, %d lit textured alpha-tested triangles: %.1f frames/s\n", kWidth,
                kHeight, 2 * kQuads, fixed);
    const double split = FramesPerSecond(device, 0x152, 2 * kQuads, 2000, textures, &clock);
    std::printf("device_bench %ux%u, the same in 2000 draws with texture and state changes: %.1f frames/s\n",
                kWidth, kHeight, split);
    // The split run ends with draw 1999, which leaves textures[1] bound; this puts the first one
    // back.
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const DWORD shader = SwayShader(device);
    if (shader == 0) {
        std::fprintf(stderr, "device_bench: the shader was refused\n");
        return 1;
    }
    const double shaded = FramesPerSecond(device, shader, 2 * kQuads, 1, textures, &clock);
    std::printf("device_bench %ux%u, %d vertex-shader triangles, textured, alpha-tested: %.1f frames/s\n",
                kWidth, kHeight, 2 * kQuads, shaded);

    // The buffer and texture are unbound before their references are dropped, and the device goes
    // before the object that created it.
    device->SetStreamSource(0, nullptr, 0);
    device->SetTexture(0, nullptr);
    buffer->Release();
    texture->Release();
    textures[1]->Release();
    device->Release();
    d3d->Release();
    return 0;
}
