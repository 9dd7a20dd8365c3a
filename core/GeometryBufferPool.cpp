// The geometry buffer pool: fixed tables of vertex and index buffers in the managed
// pool, addressed by slot number and checked on every use.
#include "core/GeometryBufferPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/Geometry.h"

// constinit makes the build fail if the pool would ever need run-time initialization, so other
// static constructors can rely on it.
constinit GeometryBufferPool BufferPool;

namespace {

// A buffer length of count elements of size bytes, or false when it does not fit 32 bits.
bool BufferLength(UINT count, UINT size, UINT* length) {
    // Dividing first avoids the overflow it looks for. At 36 bytes each, 119304647 elements fit;
    // one more would wrap to a length of 32. A count of zero passes with length 0.
    if (size == 0 || count > std::numeric_limits<UINT>::max() / size) return false;
    *length = count * size;
    return true;
}

// Offset and size 0 lock the entire buffer. A non-null result leaves it locked, and the caller
// must unlock it.
template <typename Buffer> void* LockWhole(Buffer* buffer) {
    BYTE* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0))) return nullptr;
    return data;
}

// A source shorter than the buffer leaves the remaining bytes as they were; a null source is
// dropped before the lock.
template <typename Buffer>
void FillWhole(Buffer* buffer, UINT length, const void* source, std::uint32_t byteCount) {
    if (!source) return;
    void* data = LockWhole(buffer);
    if (!data) return;
    std::memcpy(data, source, std::min<std::uint32_t>(byteCount, length));
    buffer->Unlock();
}

} // namespace

DWORD GeometryBufferPool::StrideOf(DWORD fvf) {
    // Strides add up the format's parts: 16 + 4 + 8 = 28 for the transformed vertex and 12 + 12 +
    // 4 + 8 = 36 with a normal. Three texture pairs make 52, plus the four extra bytes.
    switch (fvf) {
    case D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1:
        return 28;
    case D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1:
        return 36;
    case D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3:
        return 56; // the model vertex record is four bytes longer than its format
    default:
        return 0;
    }
}

// The viewport is a snapshot, so quads follow a later viewport change only after another attach.
// No reference is added to the device, which must outlive its use here.
void GeometryBufferPool::AttachDevice(IDirect3DDevice8* newDevice, HWND newOwner) {
    if (!newDevice) return;
    device = newDevice;
    owner = newOwner;
    device->GetViewport(&viewport);
}

void GeometryBufferPool::CreateVertexBuffer(SlotHandle& slot, DWORD fvf, UINT vertexCount) {
    const bool existing = slot.value >= 0 && slot.value < vertexSlotCount;
    const DWORD stride = StrideOf(fvf);
    // Refusing before anything is released means that an existing slot keeps its old buffer.
    if (!device || stride == 0 || (!existing && vertexSlotCount == kMaxSlots)) {
        if (!existing) slot.value = -1;
        return;
    }
    // The number is used up even if creation fails below; the handle then names an empty slot, and
    // calling again with it retries there.
    if (!existing) slot.value = vertexSlotCount++;
    VertexBufferSlot& entry = vertexSlots[slot.value];
    if (entry.buffer) entry.buffer->Release();
    // Clears the released pointer, bytes and inUse, so a failure from here on leaves a slot that
    // UsableVertexSlot refuses.
    entry = VertexBufferSlot{fvf, stride};
    UINT length = 0;
    if (!BufferLength(vertexCount, stride, &length)) return;
    IDirect3DVertexBuffer8* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(length, 0, fvf, D3DPOOL_MANAGED, &buffer)) || !buffer) return;
    entry.bytes = length;
    entry.buffer = buffer;
    entry.inUse = true;
}

// Each successful entry takes a fresh slot. If creation then fails, the returned number names an
// empty slot, which UsableIndexSlot refuses, so a number of 0 or more does not prove there is a
// buffer.
SlotHandle GeometryBufferPool::CreateIndexBuffer(UINT indexCount) {
    if (!device || indexSlotCount == kMaxSlots) return SlotHandle();
    const SlotHandle slot(indexSlotCount++);
    UINT length = 0;
    if (!BufferLength(indexCount, sizeof(WORD), &length)) return slot;
    IDirect3DIndexBuffer8* buffer = nullptr;
    if (FAILED(device->CreateIndexBuffer(length, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer)) || !buffer)
        return slot;
    indexSlots[slot.value] = IndexBufferSlot{length, buffer, true};
    return slot;
}

// The gate for the vertex operations: the number must be below the count of slots handed out, and
// the slot must hold a buffer. A null result makes the caller do nothing.
VertexBufferSlot* GeometryBufferPool::UsableVertexSlot(std::int32_t slot) {
    if (slot < 0 || slot >= vertexSlotCount) return nullptr;
    VertexBufferSlot& entry = vertexSlots[slot];
    return entry.inUse && entry.buffer ? &entry : nullptr;
}

IndexBufferSlot* GeometryBufferPool::UsableIndexSlot(std::int32_t slot) {
    if (slot < 0 || slot >= indexSlotCount) return nullptr;
    IndexBufferSlot& entry = indexSlots[slot];
    return entry.inUse && entry.buffer ? &entry : nullptr;
}

void* GeometryBufferPool::LockVertexBuffer(std::int32_t slot) {
    VertexBufferSlot* entry = UsableVertexSlot(slot);
    return entry ? LockWhole(entry->buffer) : nullptr;
}

void GeometryBufferPool::UnlockVertexBuffer(std::int32_t slot) {
    if (VertexBufferSlot* entry = UsableVertexSlot(slot)) entry->buffer->Unlock();
}

void GeometryBufferPool::FillVertexBuffer(std::int32_t slot, const void* source, std::uint32_t byteCount) {
    if (VertexBufferSlot* entry = UsableVertexSlot(slot))
        FillWhole(entry->buffer, entry->bytes, source, byteCount);
}

void* GeometryBufferPool::LockIndexBuffer(std::int32_t slot) {
    IndexBufferSlot* entry = UsableIndexSlot(slot);
    return entry ? LockWhole(entry->buffer) : nullptr;
}

void GeometryBufferPool::UnlockIndexBuffer(std::int32_t slot) {
    if (IndexBufferSlot* entry = UsableIndexSlot(slot)) entry->buffer->Unlock();
}

void GeometryBufferPool::FillIndexBuffer(std::int32_t slot, const void* source, std::uint32_t byteCount) {
    if (IndexBufferSlot* entry = UsableIndexSlot(slot))
        FillWhole(entry->buffer, entry->bytes, source, byteCount);
}

void GeometryBufferPool::BindVertices(UINT stream, std::int32_t slot) {
    VertexBufferSlot* entry = UsableVertexSlot(slot);
    if (!entry) return;
    // Direct3D 8 takes a vertex format code here in place of a shader handle. device is set, since
    // a usable slot can only have been made through it.
    device->SetVertexShader(entry->fvf);
    device->SetStreamSource(stream, entry->buffer, entry->stride);
}

void GeometryBufferPool::BindIndices(std::int32_t slot) {
    if (IndexBufferSlot* entry = UsableIndexSlot(slot)) device->SetIndices(entry->buffer, 0);
}

void GeometryBufferPool::WriteScreenQuad(std::int32_t slot, float x, float y, float w, float h, DWORD diffuse,
                                         float uLeft, float vTop, float uRight, float vBottom) {
    VertexBufferSlot* entry = UsableVertexSlot(slot);
    // The free function locks four whole vertices, so a shorter buffer is refused. The leading ::
    // is needed because the plain name would find this member.
    if (!entry || entry->bytes < 4 * sizeof(ScreenVertex)) return;
    ::WriteScreenQuad(viewport, entry->buffer, x, y, w, h, diffuse, uLeft, vTop, uRight, vBottom);
}
