// A column of smoke: a fixed pool of particles, each a camera-facing textured quad that
// drifts, grows and fades in and out over its lifetime. Every frame the live particles
// are written into one vertex buffer under one lock and drawn with one call, blended
// without writing depth. Times are tenths of a second.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DX8Math.h"

struct SmokeParticle {
    float x = 0, y = 0, z = 0;    // world position of the centre
    float speed = 0;              // factor on the direction
    float dx = 0, dy = 0, dz = 0; // motion per tenth of a second before the speed factor
    bool alive = false;
    float age = 0;
    float lifetime = 0;     // the particle dies once its age passes this
    float maximumAlpha = 0; // 0..255
    float fadeOutStart = 0; // age after which it fades out
    float currentSize = 0;  // half-width of the quad at the last Render
    float startSize = 0;
    float endSize = 0;
};

// Scaling(scaleX, scaleY, 0) x RotationX(-pitch) x RotationY(90 - yaw), degrees: the quad's
// x axis becomes the camera's horizontal right and its y axis the camera's up.
D3DXMATRIX BillboardMatrix(float yaw, float pitch, float scaleX, float scaleY);

class SmokeSystem {
public:
    static constexpr int kParticles = 1500;
    static constexpr int kQuadVertices = 6;

    SmokeSystem() = default;

    // The unit quad every particle copies, and the pool's vertex buffer.
    void Create(IDirect3DDevice8* device);
    // Takes the first free slot; nothing when every slot is alive.
    void Emit(float x, float y, float z, float dx, float dy, float dz, float speed, float startSize,
              float endSize, float lifetime, float maximumAlpha, float fadeOutStart);
    void Update(float elapsed);
    // Writes and draws every live particle facing the camera's yaw and pitch (degrees).
    void Render(float yaw, float pitch, IDirect3DDevice8* device);

    SmokeParticle particles[kParticles];
    TextureRecord texture;
    std::int32_t liveCount = 0; // particles written by the last Render
    SlotHandle buffer;
    LitVertex quadTemplate[kQuadVertices] = {};

private:
    void SetDrawStates(IDirect3DDevice8* device) const;
    static void RestoreStates(IDirect3DDevice8* device);
    // Writes the live particles from vertices on; the number written.
    int WriteParticles(LitVertex* vertices, float yaw, float pitch);
};

// The show's puff at (x, y, z): speed 1, a small random sideways drift on a rise of one unit
// per tenth, and random start and end sizes, lifetime, alpha and fade-out start, from seven
// draws of crt::rand made one after another (fade-out start first, drift in x last).
void EmitSmokePuff(SmokeSystem& smoke, float x, float y, float z);

// Size and alpha byte of a particle at its age; a lifetime of 0 gives the end size, and a
// fade-out that has no length gives alpha 0, instead of a division by zero.
float SmokeSize(const SmokeParticle& particle);
DWORD SmokeAlpha(const SmokeParticle& particle);
