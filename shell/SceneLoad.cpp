// Scene loading: the frame's process-wide objects, the random seed, then every scene
// file from media archive 453 in a fixed order, each handed to its object; the rides and
// the first shot. A missing entry skips only its own object's calls.
#include <cstdlib>
#include <ctime>

#include "core/Geometry.h"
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
    InitScreenQuad(reinterpret_cast<ScreenVertex*>(data));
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
    LoadRiver(device, &archive);
    LoadTerrain(device, &archive);
    LoadGrass(device, &archive);
    LoadObjects(device, &archive);
    LoadSun(device);
    log.Write("Sun Loaded.");
    LoadSky(device, &archive);
    log.Write("SkyBox Loaded.");

    tracks.Start(tracks.currentTrack, 0);
    viewYaw = tracks.yaw;
    viewPitch = tracks.pitch;
    smoke.Create(device);
    CreateFade(device);
    river.editorMode = false;
    terrain.editorFlag = false;
    objects.editorMode = false;
    objects.StartRides();

    BuildShow();
    if (const ShowEntry* first = show.Current()) StartShowEntry(*first);
    objects.rideTracks = true;
    cameraProgress = 0.0f;
    cameraKeyPoint = 0;

    Grass.texture = LoadSceneTexture(&archive, "Texture\\grass5.tga", "grass5.tga");
    smoke.texture = LoadSceneTexture(&archive, "Texture\\smoke.tga", "smoke.tga");
    shadow.shadowTexture = LoadSceneTexture(&archive, "Texture\\Shadow.jpg", "Shadow.jpg");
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

// The river is made only with its path file: without one it has no shader and no paths.
void LandscapeApp::LoadRiver(IDirect3DDevice8* device, MemoryFile* archive) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (!ExtractSceneEntry(archive, "Data/Road.erd", &block, &size)) return;
    river.Create(device);
    river.Load(device, "Data/Road.erd", block, size);
}

// The terrain when its grid is in the archive, then always the shadow overlay over it (over
// an empty terrain the overlay has no tiles).
void LandscapeApp::LoadTerrain(IDirect3DDevice8* device, MemoryFile* archive) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (ExtractSceneEntry(archive, "Data/Land.eld", &block, &size)) {
        terrain.diagonalFlag = false;
        if (FAILED(terrain.Load(device, "Data/Land.eld", static_cast<std::uint8_t*>(block), size)))
            log.Write("The terrain from Data/Land.eld could not be loaded in full.");
        terrain.LoadTextures();
    }
    shadow.terrain = &terrain;
    shadow.Build(device);
}

// The grass's spots when their file is in the archive; the field is built in any case, on
// the terrain's heights (over an empty terrain or without spots it has no tufts).
void LandscapeApp::LoadGrass(IDirect3DDevice8* device, MemoryFile* archive) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (ExtractSceneEntry(archive, "Data/grass.egr", &block, &size)) Grass.Load(device, "Data/grass.egr", block, size);
    Grass.Build(device, terrain, UseMoreGrass != 0);
}

// The map's models come from the same archive; a map that does not read leaves no models.
void LandscapeApp::LoadObjects(IDirect3DDevice8* device, MemoryFile* archive) {
    objects.tracks = &tracks;
    void* block = nullptr;
    std::uint32_t size = 0;
    if (ExtractSceneEntry(archive, "Data/Map.emp", &block, &size) &&
        FAILED(objects.Load("Data/Map.emp", block, size, archive)))
        log.Write("The object map could not be read: no models are placed.");
    objects.editorMode = false;
    objects.RestoreDeviceObjects(device);
}

void LandscapeApp::LoadSun(IDirect3DDevice8* device) {
    sun.CreateQuad(device);
    sun.LoadTextures();
    sun.azimuth = 225.0f;
    sun.elevation = 20.0f;
    sun.distance = 100.0f;
    sun.RestoreDeviceObjects(device);
}

void LandscapeApp::LoadSky(IDirect3DDevice8* device, MemoryFile* archive) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (!ExtractSceneEntry(archive, "Data/SkyBox.esb", &block, &size)) return;
    sky.BuildGeometry(device);
    sky.Load("Data/SkyBox.esb", block, size);
    std::free(block);
    sky.LoadTextures(device);
}

// The snapshot target takes the formats the device was made with, so the pair fits it.
void LandscapeApp::CreateFade(IDirect3DDevice8* device) {
    fade.Create(device, presentParameters.BackBufferFormat, presentParameters.AutoDepthStencilFormat);
    fade.direction = 0;
    fade.speed = 30.0f;
    fade.alpha = 0.0f;
}

TextureRecord LandscapeApp::LoadSceneTexture(MemoryFile* archive, const char* entry, const char* name) {
    void* block = nullptr;
    std::uint32_t size = 0;
    if (!ExtractSceneEntry(archive, entry, &block, &size)) return TextureRecord();
    const TextureRecord record = Textures.LoadFromMemory(block, size, name, "Texture\\", false);
    std::free(block);
    return record;
}
