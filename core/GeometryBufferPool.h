// The one store of the vertex and 16-bit index buffers that scene objects address by
// slot number, and the device and viewport it was attached to, from which it writes
// screen-space quads given as fractions of the viewport. A bad slot is refused: a lock
// of it returns null and every other operation on it does nothing.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"

struct VertexBufferSlot {
    DWORD fvf = 0;
    DWORD stride = 0;
    UINT bytes = 0; // length of the buffer
    IDirect3DVertexBuffer8* buffer = nullptr;
    bool inUse = false; // the slot holds a buffer made by the pool
};

struct IndexBufferSlot {
    UINT bytes = 0;
    IDirect3DIndexBuffer8* buffer = nullptr;
    bool inUse = false;
};

class GeometryBufferPool {
public:
    static constexpr std::int32_t kMaxSlots = 10000;

    constexpr GeometryBufferPool() = default;
    GeometryBufferPool(const GeometryBufferPool&) = delete;
    GeometryBufferPool& operator=(const GeometryBufferPool&) = delete;

    // Keeps the device and owner and reads the current viewport; a null device changes nothing.
    void AttachDevice(IDirect3DDevice8* device, HWND owner);

    // A handle that names an existing slot re-creates its buffer there; any other handle
    // takes a new slot and receives its number. A full table or a vertex format outside
    // the stride table creates nothing and leaves a handle that names no slot at -1.
    void CreateVertexBuffer(SlotHandle& slot, DWORD fvf, UINT vertexCount);
    // A new slot of indexCount 16-bit indices; -1 when the table is full or there is no device.
    SlotHandle CreateIndexBuffer(UINT indexCount);

    // The whole buffer's bytes, or null for a bad slot or a failed lock.
    void* LockVertexBuffer(std::int32_t slot);
    void UnlockVertexBuffer(std::int32_t slot);
    // Copies at most the buffer's length from source to its start.
    void FillVertexBuffer(std::int32_t slot, const void* source, std::uint32_t byteCount);
    void* LockIndexBuffer(std::int32_t slot);
    void UnlockIndexBuffer(std::int32_t slot);
    void FillIndexBuffer(std::int32_t slot, const void* source, std::uint32_t byteCount);

    // Selects the slot's vertex format and sets its buffer with its stride on the stream.
    void BindVertices(UINT stream, std::int32_t slot);
    void BindIndices(std::int32_t slot);

    // Rewrites positions, colour and texture coordinates of the slot's four ScreenVertex
    // records for the rectangle (x, y, w, h), in fractions of the attach-time viewport.
    void WriteScreenQuad(std::int32_t slot, float x, float y, float w, float h, DWORD diffuse, float uLeft,
                         float vTop, float uRight, float vBottom);

    // Bytes per vertex of a format of the stride table; 0 for any other format.
    static DWORD StrideOf(DWORD fvf);

    // Whether the slot holds a buffer the pool made, so that binding and drawing it is safe.
    bool HasVertexBuffer(std::int32_t slot) const {
        return slot >= 0 && slot < vertexSlotCount && vertexSlots[slot].inUse && vertexSlots[slot].buffer;
    }

    std::int32_t VertexSlotCount() const { return vertexSlotCount; }
    std::int32_t IndexSlotCount() const { return indexSlotCount; }
    const VertexBufferSlot& VertexSlot(std::int32_t slot) const { return vertexSlots[slot]; }
    const IndexBufferSlot& IndexSlot(std::int32_t slot) const { return indexSlots[slot]; }
    const D3DVIEWPORT8& Viewport() const { return viewport; }

private:
    VertexBufferSlot* UsableVertexSlot(std::int32_t slot);
    IndexBufferSlot* UsableIndexSlot(std::int32_t slot);

    std::int32_t vertexSlotCount = 0;
    VertexBufferSlot vertexSlots[kMaxSlots];
    std::int32_t indexSlotCount = 0;
    IndexBufferSlot indexSlots[kMaxSlots];
    HWND owner = nullptr;
    IDirect3DDevice8* device = nullptr;
    D3DVIEWPORT8 viewport = {};
};

// The process-wide pool, ready before any other object is constructed.
extern GeometryBufferPool BufferPool;
