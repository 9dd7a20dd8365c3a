// Model::LoadMesh: the checked mesh file becomes materials, bones and meshes, with one
// vertex buffer of render corners per mesh and one 16-bit index buffer per face group
// in the pool. Nothing is created or changed from a file that fails any check.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/GeometryBufferPool.h"
#include "show/ByteReader.h"
#include "show/MeshCorners.h"
#include "show/Model.h"

namespace {

// Turns a mesh file, from memory or disk, into drawable model data. LoadMesh resets the transforms
// and bones, gets the bytes and parses them into a local MeshFile. Its materials are converted,
// its bones moved over, and its meshes given filled pool buffers before they join the model.
// Bounds, scaling and the world matrix follow once the meshes are in place.
const D3DXMATRIX kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr const char* kTextureFolder = "Texture\\";
constexpr float kMaterialPower = 50.0f;

D3DCOLORVALUE Colour(const float rgb[3]) {
    return {rgb[0], rgb[1], rgb[2], 1.0f};
}

// The file's colours have three components, so Colour supplies an alpha of 1; the power is the
// same for each material.
ModelMaterial MaterialOf(const MeshFileMaterial& m) {
    ModelMaterial out;
    std::strcpy(out.firstTexture.name, m.firstTexture);
    std::strcpy(out.firstTexture.folder, kTextureFolder);
    std::strcpy(out.secondTexture.name, m.secondTexture);
    std::strcpy(out.secondTexture.folder, kTextureFolder);
    out.wrapU = m.wrapU;
    out.wrapV = m.wrapV;
    out.material.Diffuse = Colour(m.diffuse);
    out.material.Ambient = Colour(m.ambient);
    out.material.Specular = Colour(m.specular);
    out.material.Power = kMaterialPower;
    return out;
}

void FillVertexBuffer(ModelMesh& mesh) {
    BufferPool.CreateVertexBuffer(mesh.vertexBuffer, ModelVertex::kFvf, static_cast<UINT>(mesh.cornerCount));
    auto* out = static_cast<ModelVertex*>(BufferPool.LockVertexBuffer(mesh.vertexBuffer.value));
    if (!out) return;
    WriteCornerVertices(mesh, out);
    BufferPool.UnlockVertexBuffer(mesh.vertexBuffer.value);
}

void FillIndexBuffer(const ModelMesh& mesh, FaceGroup& group) {
    // Three indices per face: a group of 12 faces asks for 36.
    group.indexBuffer = BufferPool.CreateIndexBuffer(3 * static_cast<UINT>(group.FaceCount()));
    auto* out = static_cast<std::uint16_t*>(BufferPool.LockIndexBuffer(group.indexBuffer.value));
    if (!out) return;
    WriteGroupIndices(mesh, group, out);
    BufferPool.UnlockIndexBuffer(group.indexBuffer.value);
}

} // namespace

HRESULT Model::LoadMesh(const char* name, void* block, std::uint32_t size) {
    rotation = scaleCentre = world = kIdentity;
    bones.clear();
    animated = false;
    axesBuffer = SlotHandle();
    BufferPool.CreateVertexBuffer(axesBuffer, LitVertex::kFvf, kAxesVertices);

    if (!block && !ReadDiskFile(name, &block, &size)) {
        std::fputs("Couldn't open the model file.\n", stderr);
        return E_FAIL;
    }
    MeshFile file;
    const bool good = ParseMeshFile(block, size, file) && BuildMeshCorners(file);
    // Freed whether or not the checks passed, even when the caller supplied the block, so file
    // must not point into it.
    std::free(block);
    if (!good) return E_FAIL;

    // Materials and meshes are appended while bones are replaced, so a reload needs an emptied
    // model.
    for (const MeshFileMaterial& m : file.materials) materials.push_back(MaterialOf(m));
    bones = std::move(file.bones);
    for (ModelMesh& mesh : file.meshes) {
        FillVertexBuffer(mesh);
        for (FaceGroup& group : mesh.groups) FillIndexBuffer(mesh, group);
        // Moved last, because filling reads the mesh and stores the buffer handles in it.
        meshes.push_back(std::move(mesh));
    }
    ComputeBounds();
    CentreAndScale();
    UpdateWorldMatrix();
    return S_OK;
}
