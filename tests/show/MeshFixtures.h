// Small mesh and animation files for the model tests, built as records and written with
// the model file writers, and the loader's calling convention (a malloc'd copy of the
// bytes that the loader owns).
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "show/AnimationFile.h"
#include "show/MeshFile.h"
#include "show/Model.h"
#include "tools/modelgen/ModelFileWriters.h"

inline MeshFileMaterial MaterialNamed(const char* texture, std::int32_t wrapU = 1, std::int32_t wrapV = 1) {
    MeshFileMaterial m;
    for (int i = 0; i < 3; ++i) m.ambient[i] = m.diffuse[i] = 1.0f;
    m.power = 50.0f;
    m.wrapU = wrapU;
    m.wrapV = wrapV;
    std::strcpy(m.firstTexture, texture);
    return m;
}

// A vertex with the given normals (no weights) and uv sets.
inline MeshVertex VertexAt(const D3DXVECTOR3& p, std::vector<D3DXVECTOR3> normals,
                           std::vector<std::vector<UvPair>> uvSets) {
    MeshVertex v;
    v.position = p;
    for (const D3DXVECTOR3& n : normals) {
        VertexNormal vn;
        vn.normal = n;
        v.normals.push_back(vn);
    }
    for (auto& pairs : uvSets) v.uvSets.push_back(UvSet{pairs});
    return v;
}

inline FaceGroup GroupOf(std::int32_t material, std::vector<IndexTriple> vertices, std::vector<IndexTriple> normals,
                         std::vector<std::vector<IndexTriple>> uvChannels) {
    FaceGroup g;
    g.materialIndex = material;
    g.vertexIndices = std::move(vertices);
    g.normalIndices = std::move(normals);
    for (auto& channel : uvChannels) g.uvIndices.push_back(IndexTripleList{channel});
    return g;
}

inline ModelMesh MeshNamed(const char* name, std::vector<MeshVertex> vertices, std::vector<FaceGroup> groups) {
    ModelMesh mesh;
    std::strcpy(mesh.name, name);
    mesh.vertices = std::move(vertices);
    mesh.groups = std::move(groups);
    return mesh;
}

// The single-triangle mesh of the mesh file's worked example: one alpha-tested material
// "leaf.tga", no bones, mesh "tri" facing -z, 280 bytes.
inline MeshFile TriangleFile() {
    MeshFile file;
    MeshFileMaterial m = MaterialNamed("leaf.tga");
    for (float& c : m.specular) c = 0.0f;
    file.materials.push_back(m);
    const D3DXVECTOR3 n = {0, 0, -1};
    file.meshes.push_back(MeshNamed("tri",
                                    {VertexAt({0, 0, 0}, {n}, {{{0, 1}}}), VertexAt({0, 1, 0}, {n}, {{{0, 0}}}),
                                     VertexAt({1, 0, 0}, {n}, {{{1, 1}}})},
                                    {GroupOf(0, {{{0, 1, 2}}}, {{{0, 0, 0}}}, {{{{0, 0, 0}}}})}));
    return file;
}

// A copy of the bytes in a malloc'd block, as the archive hands them out.
inline void* BlockOf(const std::vector<std::uint8_t>& bytes) {
    void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

inline HRESULT LoadMeshBytes(Model& model, const std::vector<std::uint8_t>& bytes) {
    return model.LoadMesh("mesh", BlockOf(bytes), static_cast<std::uint32_t>(bytes.size()));
}

inline HRESULT LoadAnimationBytes(Model& model, const std::vector<std::uint8_t>& bytes) {
    return model.LoadAnimation("animation", BlockOf(bytes), static_cast<std::uint32_t>(bytes.size()));
}

inline void PutI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}
