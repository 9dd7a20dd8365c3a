// The landscape show on the saver frame: the scene objects, the camera's own ride,
// the sound and the grass setting, and the hooks that reach them. The scene director's
// hooks are in shell/SceneLoad.cpp (LoadScene), shell/SceneUpdate.cpp (UpdateFrame and the
// cut) and shell/SceneRender.cpp (RenderFrame and its passes); each scene object adds its
// member here and its calls at its steps there.
#pragma once

#include "core/Records.h"
#include "landscape/CrossFade.h"
#include "landscape/GrassField.h"
#include "landscape/River.h"
#include "landscape/ShadowLayer.h"
#include "landscape/SkyBox.h"
#include "landscape/SmokeSystem.h"
#include "landscape/Sun.h"
#include "landscape/Terrain.h"
#include "platform/d3dx8/D3DX8Math.h"
#include "shell/SaverApp.h"
#include "show/CamTracks.h"
#include "show/ObjectMap.h"
#include "show/ShowList.h"
#include "sound/SoundSys.h"

class LandscapeApp : public SaverApp {
public:
    static constexpr int kAmbientSamples = 3;
    static constexpr int kEffectSamples = 5;

    LandscapeApp();

    void SetDefaults() override;
    void ReadExtraSettings() override;
    void WriteExtraSettings() override;
    void ResetExtraSettings() override;
    void InitExtraControls(HWND dialog) override;
    int ExtraControlMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
    void StartSound() override;
    void StopSound() override;
    LRESULT DefaultWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT CheckDeviceCaps() override;
    int SetDeviceState(IDirect3DDevice8* device) override;
    int LoadScene(IDirect3DDevice8* device) override;
    int UpdateFrame(IDirect3DDevice8* device, float elapsed) override;
    int RenderFrame(IDirect3DDevice8* device) override;
    int Cleanup() override;

    // Around a device reset (shell/SceneDevice.cpp): the cross-fade's target and depth
    // surface go before the Reset and are made again after it.
    void InvalidateDeviceObjects() override;
    void RestoreDeviceObjects(IDirect3DDevice8* device) override;

    // The frame's passes (shell/SceneRender.cpp).
    void RenderScene(IDirect3DDevice8* device);
    // Draws the sun shafts' image into the sun-ray target; false when it could not.
    bool RenderSunRays(IDirect3DDevice8* device);
    // Adds the shaft image over the frame seven times, larger and fainter each time.
    void BlendSunShafts(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport);
    // The scene as the camera sees it now, rendered into the cross-fade's target.
    void SnapshotFrame(IDirect3DDevice8* device);

    // The shots (shell/SceneUpdate.cpp): a new cycle of the show, the start of an entry,
    // and the cut from the current shot to the next.
    void BuildShow();
    void StartShowEntry(const ShowEntry& entry);
    void CutToNextShot(IDirect3DDevice8* device);

    SmokeSystem smoke;
    Sun sun;
    SkyBox sky;
    CrossFade fade;
    River river;
    ObjectMap objects;
    ShadowLayer shadow;
    CamTracks tracks;
    float viewYaw = 0.0f;
    float viewPitch = 0.0f;
    D3DXVECTOR3 eye = {0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 cameraTrackPosition = {0.0f, 0.0f, 0.0f};
    ShowList show;
    float cameraProgress = 0.0f;
    std::int32_t cameraKeyPoint = 0;
    // The camera's own pause at a key point, swapped into the evaluator with its progress.
    float cameraPauseCountdown = 0.0f;
    Terrain terrain;
    std::int32_t ambientSamples[kAmbientSamples] = {-1, -1, -1};
    std::int32_t effectSamples[kEffectSamples] = {-1, -1, -1, -1, -1};
    float ambientTimer = 0.0f;
    float ambientInterval = 0.0f;
    std::uint8_t UseMoreGrass = DefaultUseMoreGrass;
    SoundSys sound;

    // The seed of the random generator at scene loading: the clock's, unless a tool fixes it.
    unsigned int (*sceneSeed)() = nullptr;
    // The scene's media archive; scene loading takes resource 453 unless a test or tool
    // puts one here.
    MemoryFile sceneArchive;
    // Called with each pass's name as a drawn frame's pass begins: "clear", "sky", "sun",
    // "terrain", "models", "river", "smoke", "grass", "shafts", "fade", "overlay",
    // "present". The scene benchmark times the passes with it; null in the saver.
    void (*passStarted)(const char* pass) = nullptr;

    // One entry of archive 453 as a malloc'd block for the caller (or its loader) to free;
    // false when it is missing or does not extract.
    static bool ExtractSceneEntry(MemoryFile* archive, const char* entry, void** block, std::uint32_t* size);
    // A texture from "Texture\" of archive 453, named name in the texture manager; an
    // empty record when the entry is missing.
    static TextureRecord LoadSceneTexture(MemoryFile* archive, const char* entry, const char* name);

private:
    // Scene loading's steps.
    HRESULT CreateScreenQuad(IDirect3DDevice8* device);
    void LoadTracks(IDirect3DDevice8* device, MemoryFile* archive);
    void LoadRiver(IDirect3DDevice8* device, MemoryFile* archive);
    void LoadTerrain(IDirect3DDevice8* device, MemoryFile* archive);
    void LoadGrass(IDirect3DDevice8* device, MemoryFile* archive);
    void LoadObjects(IDirect3DDevice8* device, MemoryFile* archive);
    void LoadSun(IDirect3DDevice8* device);
    void LoadSky(IDirect3DDevice8* device, MemoryFile* archive);
    void CreateFade(IDirect3DDevice8* device);

    // The update's steps.
    void PlayRandomEffect(float dt);
    void UpdateSmoke(float dt);
    void UpdateCamera(IDirect3DDevice8* device, float dt);
    void FlyCameraTrack(IDirect3DDevice8* device, std::int32_t track, float dt);
    void WatchFollowedObject(IDirect3DDevice8* device, std::int32_t object);
    void SetView(IDirect3DDevice8* device);

    void BeginPass(const char* pass) const {
        if (passStarted) passStarted(pass);
    }

    // Tenths of a second since the last smoke puff.
    float smokeTimer = 0.0f;
    // The fade had its target when a reset took it away, so the reset's end makes it again.
    bool fadeToRestore = false;
};
