// The drawable object of the scene: one mesh file with its materials, an optional
// skeleton animation skinned on the processor, a placement (position, Euler angles or a
// rotation matrix, scale about the bounds centre), and drawing with per-mesh frustum
// culling in an opaque pass and an alpha-tested, blended pass. A model that never
// receives a mesh draws nothing and serves the editors as a marker with debug axes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DX8Math.h"
#include "show/MeshFile.h"
#include "show/MeshRecords.h"

class Model {
public:
    static constexpr std::int32_t kMaxMeshes = kMaxMeshFileMeshes;
    static constexpr std::int32_t kAxesVertices = 12;

    Model();

    // Mesh file bytes (malloc'd, owned from the call on and freed before returning); with a
    // null block the named disk file is read. S_OK, or E_FAIL with nothing loaded.
    HRESULT LoadMesh(const char* name, void* block, std::uint32_t size);
    // Animation file bytes for the bones of the loaded mesh, owned and freed as above.
    HRESULT LoadAnimation(const char* name, void* block, std::uint32_t size);
    // Advances the clock by delta ms, poses the bones and skins every mesh vertex buffer.
    void Animate(float delta);
    void StopAnimation();
    // Loads each material's first texture from the scene archive.
    void LoadTextures();

    void UpdateWorldMatrix();
    void CentreAndScale();
    void SetScale(float x, float y, float z);
    // Uniform scale that makes the bounds that wide, high or deep; returns it. Bounds of
    // no extent along that axis keep the scale and give 1.
    float ScaleToWidth(float size);
    float ScaleToHeight(float size);
    float ScaleToDepth(float size);
    void SetPosition(float x, float y, float z);
    void MoveBy(float dx, float dy, float dz);
    void SetAngles(float x, float y, float z);
    // The rotation from the angles in the rotation order; returns 0.
    int BuildRotation();
    void SetRotationMatrix(D3DXMATRIX matrix);
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);

    // E_FAIL without meshes; S_OK otherwise (bounds unchanged when every mesh is empty).
    HRESULT ComputeBounds();
    // Eight world-space box corners per mesh into corners (8 x mesh count points).
    void ComputeMeshBounds(D3DXVECTOR3* corners) const;

    void Render(IDirect3DDevice8* device);
    void BuildAxesBuffer();
    void BuildNormalLines();
    void RenderNormalLines(IDirect3DDevice8* device);

    void InvalidateDeviceObjects() {}
    void DeleteDeviceObjects() {}
    void RestoreDeviceObjects(IDirect3DDevice8*) {}

    void Clear();
    void Reset();
    // Every field; the copy names the same buffer slots as the source.
    void CopyFrom(const Model& other);

    std::int32_t MeshCount() const { return static_cast<std::int32_t>(meshes.size()); }
    std::int32_t MaterialCount() const { return static_cast<std::int32_t>(materials.size()); }
    std::int32_t BoneCount() const { return static_cast<std::int32_t>(bones.size()); }

    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::int32_t animationLength = 0; // ms
    std::int32_t keyInterval = 0;     // ms
    bool animated = false;
    std::vector<ModelBone> bones;
    D3DXVECTOR3 position = {0, 0, 0}; // where the bounds centre is placed
    D3DXVECTOR3 angles = {0, 0, 0};   // degrees about x, y and z
    D3DXMATRIX rotation;
    D3DXMATRIX scaleCentre; // moves the bounds centre to the origin, then scales
    D3DXMATRIX world;
    std::int32_t alphaReference = 0;
    bool showAxes = false;
    std::int32_t highlightedAxis = 0; // 0 none, 1 x, 2 y, 3 z
    SlotHandle axesBuffer;
    std::uint16_t facesDrawn = 0;   // by the last Render, wrapping
    std::uint8_t rotationOrder = 0; // 0 to 5: XYZ, XZY, YXZ, YZX, ZXY, ZYX
    float halfExtents[6] = {};      // +x, +y, +z of the scaled bounds, then their negatives
    D3DXVECTOR3 boundsMaximum = {0, 0, 0};
    D3DXVECTOR3 boundsMinimum = {0, 0, 0};
    D3DXVECTOR3 scale = {1, 1, 1};
    float radiusRatio = 1.0f; // scaled half diagonal over the unscaled one
    float animationTime = 0.0f; // ms into the cycle
    std::int32_t normalLineCount = 0;
    SlotHandle normalLineBuffer;

private:
    float ScaleToExtent(float size, float extent);
    void AdvanceClock(float delta);
    void BindMaterial(IDirect3DDevice8* device, std::int32_t materialIndex);
    bool MeshVisible(const ModelMesh& mesh) const;
    void RenderPass(IDirect3DDevice8* device, bool alphaPass, std::int32_t& boundMaterial);
    void RenderAxes(IDirect3DDevice8* device);
};

// One entry of the object map's table of models: the model and the names it was loaded from.
struct ModelSlot {
    Model model;
    char meshFolder[100] = {};
    char meshFile[100] = {};
    char animationFolder[100] = {};
    char animationFile[100] = {};
    std::int32_t alphaReference = 0;

    void CopyFrom(const ModelSlot& other);
};
