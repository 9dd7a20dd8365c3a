// The river: water strips laid along cubic Bezier paths from the scene data, one
// triangle-strip mesh of LitVertex per path in the buffer pool, drawn alpha-blended
// through the wave vertex shader, which lifts the surface in two travelling waves and
// lets the texture flow downstream. An open path fades out over its last segment.
// The path file's format is in RiverFile.h, the editor operations in RiverEditor.cpp.
#pragma once

#include <cstdint>

#include "core/Records.h"
#include "landscape/RiverFile.h"
#include "platform/d3d8/D3D8.h"
#include "show/Model.h"

struct RiverPath {
    static constexpr std::int32_t kMaxPoints = RiverPathRecord::kMaxPoints;
    static constexpr std::int32_t kMaxNameLength = RiverPathRecord::kMaxNameLength;

    // A path of the file's points and names, not yet built and without its texture.
    static RiverPath FromRecord(const RiverPathRecord& record);
    // The path as the file holds it.
    RiverPathRecord Record() const;

    std::int32_t selectedPoint = -1;
    bool closed = false; // the last control point lies on the first
    std::uint16_t pointCount = 0;
    RiverPoint points[kMaxPoints] = {};
    RiverPoint builtPoints[kMaxPoints] = {}; // as the last mesh build took them
    std::int32_t stripRows = 0;              // two vertices each; 0 while not built
    SlotHandle stripBuffer;
    SlotHandle curveBuffer; // the editor's line along the curve
    float textureLength = 0.0f;
    std::int32_t segmentCount = 0; // (pointCount - 1) / 3
    TextureRecord texture;
    // The texture's file name as the file gave it, which Save writes back whether or not
    // the texture loaded.
    char textureName[kMaxNameLength + 1] = {};
};

// The river shader, shared by every path; 0 until River::Create makes it.
extern DWORD RiverShader;

class River {
public:
    static constexpr std::int32_t kMaxPaths = 25;
    static constexpr std::int32_t kSubdivisions = 55;
    static constexpr std::int32_t kCurveVertices = 58; // per segment
    static constexpr const char* kShaderEntry = "shaders\\River.vsh";

    River() = default;
    virtual ~River() = default;

    // Writes the paths in the format Load reads; 0, or E_FAIL when the file cannot be written.
    virtual HRESULT Save(const char* name);
    // Parses the file's bytes (a malloc'd block, owned from the call on and freed) or, with
    // a null block, the disk file name. 0, or E_FAIL with every path as it was when the
    // file does not open or its bytes do not hold what its counts say.
    virtual HRESULT Load(IDirect3DDevice8* device, const char* name, void* block, std::uint32_t size);
    // Empties the river and makes the shader: 0, or the reason there is none.
    virtual HRESULT Create(IDirect3DDevice8* device);
    // Rebuilds every path mesh while the rebuild countdown asks for it.
    virtual void Update(float elapsed);
    virtual void Render(IDirect3DDevice8* device);
    // Mouse input of the editor: drag, width and pick (RiverEditor.cpp).
    virtual void EditorInput(IDirect3DDevice8* device, std::int32_t dx, std::int32_t dy, std::int32_t wheel,
                             bool click, DWORD unused, float mouseX, float mouseY);
    // Slots of the operation table that do nothing.
    virtual void ReservedOperation(DWORD, DWORD, DWORD) {}
    virtual void InvalidateDeviceObjects() {}

    void RenderStrips(IDirect3DDevice8* device);
    void BuildPathMesh(std::int32_t pathIndex);
    void MovePoint(float dx, float dy, float dz);
    void ChangeWidth(float delta);

    bool editorMode = false;
    std::int32_t rebuildCountdown = 0; // frames in which Update still rebuilds the meshes
    std::int32_t subdivisions = 0;     // curve samples per segment
    std::int32_t pathCount = 0;
    std::int32_t selectedPath = -1;
    RiverPath paths[kMaxPaths];
    Model marker; // drawn at each control point by the editor display; never given a mesh
    enum EditorLock { kLockX, kLockY, kLockZ, kLockWidth, kEditorLocks };
    bool editorLocks[kEditorLocks] = {};

private:
    RiverPath* SelectedPath();
    void RenderEditorDisplay(IDirect3DDevice8* device);
    void RenderMarkers(IDirect3DDevice8* device, const RiverPath& path);
};
