// The whole show without a window: the saver's LandscapeApp on a surfaceless OpenGL device
// of a chosen size, loaded from the embedded scene archive with a fixed random seed, and
// stepped by a fixed frame time. The snapshot tool and the scene benchmark drive it.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d8/D3D8.h"
#include "shell/LandscapeApp.h"

class HeadlessShow {
public:
    // A frame of the show: a sixtieth of a second.
    static constexpr float kFrameMs = 1000.0f / 60.0f;

    HeadlessShow() = default;
    ~HeadlessShow();
    HeadlessShow(const HeadlessShow&) = delete;
    HeadlessShow& operator=(const HeadlessShow&) = delete;

    // Makes the device and loads the scene; false when no device can be made.
    bool Open(UINT width, UINT height, unsigned int seed);

    // One frame's update, and the frame drawn and presented.
    void Update() { app->UpdateFrame(device, kFrameMs); }
    void Render() { app->RenderFrame(device); }
    // Replaces the frame's view by one from eye towards target.
    void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& target);
    // The back buffer as ARGB, top row first; empty when it cannot be read.
    std::vector<D3DCOLOR> Pixels();

    LandscapeApp& App() { return *app; }
    IDirect3DDevice8* Device() { return device; }
    UINT Width() const { return width; }
    UINT Height() const { return height; }

private:
    std::unique_ptr<LandscapeApp> app;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    UINT width = 0, height = 0;
};
