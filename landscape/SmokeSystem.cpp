// The smoke particles: emission into the pool, motion and ageing, and the one draw of all
// live quads.
#include "landscape/SmokeSystem.h"

#include <cmath>

#include "core/Geometry.h"
#include "core/GeometryBufferPool.h"
#include "core/TextureManager.h"
#include "platform/win32/Random.h"

namespace {

// In the header's tenths of a second, so a puff takes a quarter of a second to reach its full
// alpha.
constexpr float kFadeInAge = 2.5f;
constexpr int kBufferVertices = SmokeSystem::kParticles * SmokeSystem::kQuadVertices;

// trunc(v) & 0xFF; a value no integer holds counts as 0.
DWORD LowByte(float v) {
    // Written as a negated comparison so that NaN also ends here; converting NaN or an oversized
    // float to an integer is undefined. Values above 255 wrap instead of saturating: 300 gives 44.
    if (!(std::fabs(v) < 1e18f)) return 0;
    return static_cast<DWORD>(static_cast<std::int64_t>(v)) & 0xFF;
}

// One uniform draw from 0 to 1.
float Draw() {
    return static_cast<float>(crt::rand()) / static_cast<float>(crt::kRandMax);
}

} // namespace

// The draws are separate statements because C++ leaves the evaluation order of function arguments
// open, and the order decides which random number feeds which property. Lifetime falls in 55 to 87
// and fade-out start in 0 to 35, so the fade-out here lasts at least 20 tenths.
void EmitSmokePuff(SmokeSystem& smoke, float x, float y, float z) {
    const float q1 = Draw();
    const float q2 = Draw();
    const float q3 = Draw();
    const float q4 = Draw();
    const float q5 = Draw();
    const float q6 = Draw();
    const float q7 = Draw();
    smoke.Emit(x, y, z, (q7 - 0.5f) * 0.5f, 1.0f, (q6 - 0.5f) * 0.5f, 1.0f, 3.0f + 6.0f * q5,
               14.5f + 12.0f * q4, 55.0f + 32.0f * q3, 255.0f * q2, 35.0f * q1);
}

D3DXMATRIX BillboardMatrix(float yaw, float pitch, float scaleX, float scaleY) {
    D3DXMATRIX m;
    MakeBillboardMatrix(&m, yaw, pitch, scaleX, scaleY);
    return m;
}

float SmokeSize(const SmokeParticle& p) {
    if (p.lifetime <= 0.0f) return p.endSize;
    // Linear in age and not clamped; it stays between the two sizes because Update retires a
    // particle once its age passes the lifetime. Start 3, end 15, lifetime 60 and age 15 give 3 +
    // 12 * 15 / 60 = 6.
    return p.startSize + (p.endSize - p.startSize) * p.age / p.lifetime;
}

DWORD SmokeAlpha(const SmokeParticle& p) {
    // The fade-in is tested first, so it wins even when the fade-out start is below 2.5. With
    // maximum alpha 200, age 1 gives 80.
    if (p.age < kFadeInAge) return LowByte(p.age * p.maximumAlpha / kFadeInAge);
    if (p.age > p.fadeOutStart) {
        const float fadeLength = p.lifetime - p.fadeOutStart;
        if (fadeLength <= 0.0f) return 0;
        // Falls from the maximum at the fade-out start to 0 at the end of life. Lifetime 60, start
        // 35, maximum 200 and age 50 give 10 * 200 / 25 = 80.
        return LowByte((p.lifetime - p.age) * p.maximumAlpha / fadeLength);
    }
    return LowByte(p.maximumAlpha);
}

void SmokeSystem::Create(IDirect3DDevice8*) {
    // Each row is x, y, u, v. The six corners form two separate triangles, so the ends of the
    // shared diagonal appear twice; v is 0 at the top edge.
    const float corners[kQuadVertices][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1},
                                             {1, 1, 1, 0},   {1, -1, 1, 1}, {-1, 1, 0, 0}};
    for (int k = 0; k < kQuadVertices; ++k)
        quadTemplate[k] = LitVertex(D3DXVECTOR3(corners[k][0], corners[k][1], 0), D3DXVECTOR3(0, 0, 1),
                                    corners[k][2], corners[k][3], 0xFFFFFFFF);
    // Room for the full pool, 1500 * 6 = 9000 vertices, which is why WriteParticles needs no
    // bounds check.
    BufferPool.CreateVertexBuffer(buffer, LitVertex::kFvf, kBufferVertices);
}

void SmokeSystem::Emit(float x, float y, float z, float dx, float dy, float dz, float speed, float startSize,
                       float endSize, float lifetime, float maximumAlpha, float fadeOutStart) {
    for (SmokeParticle& p : particles) {
        if (p.alive) continue;
        // Replaces the whole slot, so nothing of the dead particle remains; currentSize is not
        // named and returns to 0 until the next Render. Designated initializers must keep the
        // order of the struct's fields.
        p = SmokeParticle{.x = x,
                          .y = y,
                          .z = z,
                          .speed = speed,
                          .dx = dx,
                          .dy = dy,
                          .dz = dz,
                          .alive = true,
                          .age = 0.0f,
                          .lifetime = lifetime,
                          .maximumAlpha = maximumAlpha,
                          .fadeOutStart = fadeOutStart,
                          .startSize = startSize,
                          .endSize = endSize};
        return;
    }
}

void SmokeSystem::Update(float elapsed) {
    for (SmokeParticle& p : particles) {
        if (!p.alive) continue;
        p.x += elapsed * p.dx * p.speed;
        p.y += elapsed * p.dy * p.speed;
        p.z += elapsed * p.dz * p.speed;
        p.age += elapsed;
        // The comparison is strict: a particle exactly at its lifetime survives this step. Once
        // dead, its slot is free for the next Emit.
        if (p.age > p.lifetime) p.alive = false;
    }
}

// Sets the blend factors and the alpha reference but does not switch on blending or the alpha
// test; both act only if they are already enabled when Render is called.
void SmokeSystem::SetDrawStates(IDirect3DDevice8* device) const {
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHAREF, 100);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

// Writes fixed values and does not bring back what was set before Render. Blending and the alpha
// test end up off, and the source factor stays at SRCALPHA.
void SmokeSystem::RestoreStates(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// Packs the live quads at the front of the buffer: n counts quads written, not pool slots, so gaps
// left by dead particles vanish and one draw covers the result. It adds to liveCount, which Render
// must zero first.
int SmokeSystem::WriteParticles(LitVertex* vertices, float yaw, float pitch) {
    int n = 0;
    for (SmokeParticle& p : particles) {
        if (!p.alive) continue;
        ++liveCount;
        p.currentSize = SmokeSize(p);
        const D3DXMATRIX m = BillboardMatrix(yaw, pitch, p.currentSize, p.currentSize);
        const DWORD colour = SmokeAlpha(p) << 24 | 0x00FFFFFF;
        for (int k = 0; k < kQuadVertices; ++k) {
            const LitVertex& t = quadTemplate[k];
            D3DXVECTOR3 position(t.x, t.y, t.z), normal(t.nx, t.ny, t.nz);
            // The matrix only scales and turns the corner about the origin; the particle's world
            // position is added afterwards, so it is not scaled or rotated itself.
            D3DXVec3TransformNormal(&position, &position, &m);
            D3DXVec3TransformNormal(&normal, &normal, &m);
            position += D3DXVECTOR3(p.x, p.y, p.z);
            vertices[kQuadVertices * n + k] = LitVertex(position, normal, t.u, t.v, colour);
        }
        ++n;
    }
    return n;
}

void SmokeSystem::Render(float yaw, float pitch, IDirect3DDevice8* device) {
    SetDrawStates(device);
    liveCount = 0;
    auto* vertices = static_cast<LitVertex*>(BufferPool.LockVertexBuffer(buffer.value));
    if (vertices) {
        const int n = WriteParticles(vertices, yaw, pitch);
        // The buffer is unlocked before the draw that reads it. After a failed lock the draw is
        // skipped, but RestoreStates still runs.
        BufferPool.UnlockVertexBuffer(buffer.value);
        if (n > 0) {
            BufferPool.BindVertices(0, buffer.value);
            Textures.Bind(0, texture);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * n);
        }
    }
    RestoreStates(device);
}
