// The sky box: a textured box of 2000 x 1500 x 2000 units drawn around the eye with the
// view's translation removed, so the camera never reaches its walls. It keeps its 36
// vertices in a buffer-pool slot and one or more sets of six face textures from the list
// file; the show draws set 0 first in every frame, with depth testing off.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "landscape/SkyBoxFile.h"
#include "platform/d3d8/D3D8.h"

class SkyBox {
public:
    static constexpr int kVertexCount = 36;
    static constexpr float kHalfSize = 1000.0f;             // x and z
    static constexpr float kHalfHeight = 0.75f * kHalfSize; // y
    static constexpr float kEdgeInset = 0.0025f;            // texture coordinates stop short of the edges

    SkyBox() = default;

    // The 36 vertices of the box, six per face in face order, normals pointing inwards.
    static void FaceVertices(LitVertex out[kVertexCount]);

    void BuildGeometry(IDirect3DDevice8* device);
    // Parses the list in block (size bytes); with a null block, reads the whole file name
    // from disk first. S_OK, or E_FAIL with the sets unchanged when the file cannot be read
    // or does not hold a whole list. The caller keeps and frees block.
    HRESULT Load(const char* name, const void* block, std::uint32_t size);
    // The same list from a text file on disk; S_OK, or E_FAIL with the sets unchanged.
    HRESULT LoadText(const char* name);
    // Loads every face's texture from the scene archive; a face whose entry is missing keeps -1.
    void LoadTextures(IDirect3DDevice8* device);
    // Draws face set `set` centred on the eye; nothing for a set out of range or without
    // the geometry.
    void Render(IDirect3DDevice8* device, std::int32_t set);

    void RestoreDeviceObjects(IDirect3DDevice8*) {}
    void InvalidateDeviceObjects() {}
    void DeleteDeviceObjects() {}

    std::int32_t SetCount() const { return static_cast<std::int32_t>(sets.size()); }
    const SkyFaceSet& Set(std::int32_t index) const { return sets[index]; }
    SlotHandle Geometry() const { return geometry; }

private:
    SlotHandle geometry;
    std::vector<SkyFaceSet> sets;
};
