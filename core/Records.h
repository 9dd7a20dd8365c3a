// The small value types every subsystem exchanges: the two vertex layouts that go
// straight into vertex buffers, the texture and buffer-slot handles, and the read
// cursor over a media archive in memory. None owns a device object or heap memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/D3D8Types.h"
#include "platform/d3dx8/D3DX8Math.h"

// Fixed-function vertex, format XYZ | NORMAL | DIFFUSE | TEX1.
struct LitVertex {
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse; // ARGB, alpha in the top byte
    float u, v;

    LitVertex() = default;
    // The argument order (u, v, then diffuse) is not the field order.
    LitVertex(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, float tu, float tv,
              std::uint32_t colour)
        : x(position.x), y(position.y), z(position.z), nx(normal.x), ny(normal.y), nz(normal.z),
          diffuse(colour), u(tu), v(tv) {}
};

// Pre-transformed vertex for screen-space quads, format XYZRHW | DIFFUSE | TEX1.
struct ScreenVertex {
    static constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    float x, y; // pixels of the render target
    float z;    // 0 near to 1 far
    float rhw;
    std::uint32_t diffuse;
    float u, v;

    ScreenVertex() = default;
    ScreenVertex(const D3DXVECTOR3& position, float w, float tu, float tv, std::uint32_t colour)
        : x(position.x), y(position.y), z(position.z), rhw(w), diffuse(colour), u(tu), v(tv) {}
};

// Handle of one TextureManager entry; only index is ever read (-1 = no texture).
struct TextureRecord {
    char name[128];
    char folder[128];
    std::int32_t index;

    TextureRecord() : name{}, folder{}, index(-1) {}
};

// A slot of the GeometryBufferPool's vertex or index table, -1 = no slot.
struct SlotHandle {
    std::int32_t value;

    SlotHandle() : value(-1) {}
    explicit SlotHandle(std::int32_t slot) : value(slot) {}
    bool IsValid() const { return value >= 0; }
    bool operator==(const SlotHandle&) const = default;
};

// Read cursor over bytes in memory; data is null when the resource was not found.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// The 32-bit pattern of a float, for float render states.
inline std::uint32_t FloatBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

static_assert(sizeof(LitVertex) == 36);
static_assert(offsetof(LitVertex, nx) == 12 && offsetof(LitVertex, diffuse) == 24 &&
              offsetof(LitVertex, u) == 28);
static_assert(LitVertex::kFvf == 0x152);
static_assert(sizeof(ScreenVertex) == 28);
static_assert(offsetof(ScreenVertex, rhw) == 12 && offsetof(ScreenVertex, diffuse) == 16 &&
              offsetof(ScreenVertex, u) == 20);
static_assert(ScreenVertex::kFvf == 0x144);
static_assert(sizeof(TextureRecord) == 260);
static_assert(offsetof(TextureRecord, folder) == 128 && offsetof(TextureRecord, index) == 256);
static_assert(sizeof(SlotHandle) == 4);
