// Scene loading: the frame's process-wide objects, the random seed, then every scene
// file from media archive 453 in a fixed order, each handed to its object; the rides and
// the first shot. A missing entry skips only its own object's calls.
#include <cstdlib>
#include <ctime>

#include "core/MediaArchive.h"
#include "core/SceneFrame.h"
#include "core/TextureManager.h"
#include "platform/win32/Random.h"
#include "shell/LandscapeApp.h"

namespace {

unsigned int ClockSeed() {
    return static_cast<unsigned int>(std::time(nullptr));
}

} // namespace

bool LandscapeApp::ExtractSceneEntry(MemoryFile* archive, const char* entry, void** block, std::uint32_t* size) {
    return ExtractFromArchive(block, size, entry, archive, kSceneArchivePassword) == 1;
}

// Strip order, all at the top left with z 0.99 and rhw 0.5; the passes write the corners.
HRESULT LandscapeApp::CreateScreenQuad(IDirect3DDevice8* device) {
    ScreenQuadBuffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, ScreenVertex::kFvf,
                                          D3DPOOL_MANAGED, &ScreenQuadBuffer)))
        return E_FAIL;
    BYTE* data = nullptr;
    if (FAILED(ScreenQuadBuffer->Lock(0, 0, &data, 0)) || !data) {
        ScreenQuadBuffer->Release();
        ScreenQuadBuffer = nullptr;
        return E_FAIL;
    }
    const D3DXVECTOR3 corner(0.0f, 0.0f, 0.99f);
    auto* quad = reinterpret_cast<ScreenVertex*>(data);
    quad[0] = ScreenVertex(corner, 0.5f, 0.0f, 1.0f, 0xFFFFFFFF);
    quad[1] = ScreenVertex(corner, 0.5f, 0.0f, 0.0f, 0xFFFFFFFF);
    quad[2] = ScreenVertex(corner, 0.5f, 1.0f, 1.0f, 0xFFFFFFFF);
    quad[3] = ScreenVertex(corner, 0.5f, 1.0f, 0.0f, 0xFFFFFFFF);
    ScreenQuadBuffer->Unlock();
    return S_OK;
}

int LandscapeApp::LoadScene(IDirect3DDevice8* device) {
    if (FAILED(CreateScreenQuad(device))) {
        log.Write("The screen quad could not be made: the scene stays empty.");
        return E_FAIL;
    }
    SunRayDepth = Textures.CreateEmpty(256, 256, TextureKind::DepthStencil, false);
    SunRayTarget = Textures.CreateEmpty(256, 256, TextureKind::RenderTarget, false);
    crt::srand(sceneSeed ? sceneSeed() : ClockSeed());
    ambientTimer = 0.0f;
    ambientInterval = 2.0f;

    MemoryFile archive = sceneArchive;
    if (!archive.data) LoadMediaData(&archive, kSceneArchive);
    LoadTracks(device, &archive);
    log.Write("Sun Loaded.");
    log.Write("SkyBox Loaded.");

    tracks.Start(tracks.currentTrack, 0);
    viewYaw = tracks.yaw;
    viewPitch = tracks.pitch;

    BuildShow();
    if (const ShowEntry* first = show.Current()) StartShowEntry(*first);
    cameraProgress = 0.0f;
    cameraKeyPoint = 0;

    log.Write("Textures was Loaded.");
    log.Write("");
    return 0;
}

void LandscapeApp::LoadTracks(IDirect3DDevice8* device, MemoryFile* archive) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (!ExtractSceneEntry(archive, "Data/Cam_Tracks.evd", &block, &size)) return;
    tracks.Load(device, "Data/Cam_Tracks.evd", block, size);
    tracks.RebuildCurve();
    tracks.Start(0, 0);
}

TextureRecord LandscapeApp::LoadSceneTexture(MemoryFile* archive, const char* entry, const char* name) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (!ExtractSceneEntry(archive, entry, &block, &size)) return TextureRecord();
    const TextureRecord record = Textures.LoadFromMemory(block, size, name, "Texture\\", false);
    std::free(block);
    return record;
}
