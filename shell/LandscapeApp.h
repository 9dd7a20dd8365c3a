// The landscape show on the saver frame: the scene objects, the camera's own ride,
// the sound and the grass setting, and the hooks that reach them.
#pragma once

#include "platform/d3dx8/D3DX8Math.h"
#include "shell/SaverApp.h"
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
    int Cleanup() override;

    float viewYaw = 0.0f;
    float viewPitch = 0.0f;
    D3DXVECTOR3 eye = {0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 cameraTrackPosition = {0.0f, 0.0f, 0.0f};
    float cameraProgress = 0.0f;
    std::int32_t cameraKeyPoint = 0;
    std::int32_t ambientSamples[kAmbientSamples] = {-1, -1, -1};
    std::int32_t effectSamples[kEffectSamples] = {-1, -1, -1, -1, -1};
    float ambientTimer = 0.0f;
    float ambientInterval = 0.0f;
    std::uint8_t UseMoreGrass = DefaultUseMoreGrass;
    SoundSys sound;
};
