// modelsheet [--size PIXELS] OUTDIR [NAME...]: draws each of the scene's models alone,
// headless on the real device through the real Model code (loaded from the embedded
// archive 453 as the object map loads it, lit by the scene's device state), on a neutral
// background from five views (sunward, shaded side, from above, side on, and sunward a
// quarter cycle into its animation, where a sway or a wing beat is at its widest), into
// OUTDIR/NAME.png (OUTDIR is made when missing). With no names, every model of the catalogue.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/MediaArchive.h"
#include "core/TextureManager.h"
#include "platform/d3d8/GlDevice.h"
#include "shell/LandscapeApp.h"
#include "show/Model.h"
#include "tools/modelgen/Catalogue.h"
#include "tools/modelsheet/SheetImage.h"

namespace {

UINT viewSize = 360; // pixels of each square view
constexpr int kViews = 5;
constexpr D3DCOLOR kBackground = 0xFF8A8E90;

struct View {
    float yawDegrees;   // where the eye stands around the model, 0 = +x
    float pitchDegrees; // above the horizon
    float phase;        // fraction of the animation cycle
};

// The light travels towards +x +z, so the sunward side faces -x -z (yaw 225).
constexpr View kViewsOf[kViews] = {{225, 12, 0}, {45, 12, 0}, {225, 55, 0}, {270, 4, 0}, {225, 12, 0.25f}};

IDirect3DDevice8* CreateDevice(IDirect3D8* d3d) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = viewSize;
    parameters.BackBufferHeight = viewSize;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                 &device)))
        return nullptr;
    return device;
}

// The states the scene pass sets before the object map draws (lit, depth-tested).
void SceneStates(IDirect3DDevice8* d) {
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHAREF, 48);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF191919);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
}

const modelgen::ModelEntry* EntryNamed(const std::string& name) {
    for (const modelgen::ModelEntry& entry : modelgen::ModelCatalogue())
        if (entry.name == name) return &entry;
    return nullptr;
}

// Loads a model as the object map does: mesh, its textures, then its animation, with the
// alpha reference of its kind.
bool LoadModel(Model& model, const modelgen::ModelEntry& entry, MemoryFile* archive) {
    void* bytes = nullptr;
    std::uint32_t size = 0;
    const std::string mesh = "Models\\" + entry.meshFile, animation = "Models\\" + entry.animationFile;
    model.alphaReference = entry.alphaReference;
    if (!ExtractFromArchive(&bytes, &size, mesh.c_str(), archive, kSceneArchivePassword)) return false;
    if (FAILED(model.LoadMesh(mesh.c_str(), bytes, size))) return false;
    model.LoadTextures();
    if (ExtractFromArchive(&bytes, &size, animation.c_str(), archive, kSceneArchivePassword))
        model.LoadAnimation(animation.c_str(), bytes, size);
    return true;
}

// A view matrix and a projection that frame the model's bounds.
void Frame(IDirect3DDevice8* d, const Model& model, const View& view) {
    const D3DXVECTOR3 extent = model.boundsMaximum - model.boundsMinimum;
    const float radius = Vec3Length(&extent) * 0.5f;
    const float yaw = view.yawDegrees * kRadiansPerDegree, pitch = view.pitchDegrees * kRadiansPerDegree;
    const float distance = radius / 0.36f;
    const D3DXVECTOR3 target(0, 0, 0);
    const D3DXVECTOR3 eye(std::cos(pitch) * std::cos(yaw) * distance, std::sin(pitch) * distance,
                          std::cos(pitch) * std::sin(yaw) * distance);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXMATRIX matrix;
    BuildViewMatrix(&matrix, &eye, &target, &up);
    d->SetTransform(D3DTS_VIEW, &matrix);
    // A 45 degree field, near and far around the model.
    const float nearPlane = std::max(distance - radius * 1.5f, distance * 0.02f), farPlane = distance + radius * 2;
    const float q = farPlane / (farPlane - nearPlane), c = 1.0f / std::tan(22.5f * kRadiansPerDegree);
    const D3DXMATRIX projection = {c, 0, 0, 0, 0, c, 0, 0, 0, 0, q, 1, 0, 0, -q * nearPlane, 0};
    d->SetTransform(D3DTS_PROJECTION, &projection);
    ExtractFrustumPlanes(d, ViewFrustum);
}

bool DrawSheet(GlDevice* device, Model& model, const std::string& path) {
    SheetImage sheet(viewSize * kViews, viewSize);
    float time = 0.0f;
    for (int v = 0; v < kViews; ++v) {
        const View& view = kViewsOf[v];
        const float wanted = view.phase * static_cast<float>(model.animationLength);
        model.Animate(wanted - time);
        time = wanted;
        Frame(device, model, view);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        device->BeginScene();
        SceneStates(device);
        model.Render(device);
        device->EndScene();
        IDirect3DSurface8* target = nullptr;
        device->GetRenderTarget(&target);
        std::vector<D3DCOLOR> pixels;
        device->ReadSurface(target, &pixels);
        target->Release();
        sheet.Paste(pixels, viewSize, viewSize, v * viewSize);
    }
    return sheet.WritePng(path);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--size") {
        viewSize = static_cast<UINT>(std::clamp(std::atoi(argv[2]), 64, 2048));
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: modelsheet [--size PIXELS] OUTDIR [NAME...]\n");
        return 2;
    }
    const std::string folder = argv[first];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<std::string> names(argv + first + 1, argv + argc);
    if (names.empty())
        for (const modelgen::ModelEntry& entry : modelgen::ModelCatalogue()) names.push_back(entry.name);

    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = d3d ? CreateDevice(d3d) : nullptr;
    if (!device) {
        std::fprintf(stderr, "modelsheet: no Direct3D device\n");
        return 1;
    }
    BufferPool.AttachDevice(device, nullptr);
    Textures.AttachDevice(d3d, device, D3DFMT_X8R8G8B8, nullptr, 0);
    LandscapeApp app;
    app.SetDeviceState(device);
    MemoryFile archive;
    LoadMediaData(&archive, kSceneArchive);

    int status = 0;
    for (const std::string& name : names) {
        Model model;
        const std::string path = folder + "/" + name + ".png";
        const modelgen::ModelEntry* entry = EntryNamed(name);
        if (!entry || !LoadModel(model, *entry, &archive) || !DrawSheet(static_cast<GlDevice*>(device), model, path)) {
            std::fprintf(stderr, "modelsheet: %s failed\n", name.c_str());
            status = 1;
            continue;
        }
        std::printf("%s: %d triangles drawn in view 1, %s\n", name.c_str(), model.facesDrawn, path.c_str());
    }
    Textures.ReleaseAll();
    device->Release();
    d3d->Release();
    return status;
}
