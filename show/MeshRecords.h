// The records a loaded model is made of: materials, bones with their animation keys,
// meshes with their vertices, normals, uv sets and face groups, and the 56-byte vertex
// that the mesh vertex buffers hold. All are value types; lists are vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "platform/d3d8/D3D8Types.h"
#include "platform/d3dx8/D3DX8Math.h"

// The vertex of a mesh vertex buffer: format XYZ | NORMAL | DIFFUSE | TEX3, drawn with a
// stride of 56, four bytes more than the format declares (the auxiliary vector's z).
struct ModelVertex {
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3;

    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    std::uint32_t diffuse;
    float u0, v0; // texture stage 0
    float u1, v1; // texture stage 1
    D3DXVECTOR3 auxiliary;
};

// One bone's share of a vertex position or normal, expressed in that bone's space.
struct BoneWeight {
    std::int32_t bone;
    float weight;
    float x, y, z;
};

struct VertexNormal {
    D3DXVECTOR3 normal = {0, 0, 0};
    D3DXVECTOR3 skinnedNormal = {0, 0, 0};
    D3DXVECTOR3 auxiliary = {0, 0, 0};
    std::vector<BoneWeight> weights; // as many as the vertex has position weights
};

struct UvPair {
    float u, v;
};

struct UvSet {
    std::vector<UvPair> pairs;
};

struct IndexTriple {
    std::int32_t index[3];
    bool operator==(const IndexTriple&) const = default;
};

struct IndexTripleList {
    std::vector<IndexTriple> triples;
};

struct MeshVertex {
    D3DXVECTOR3 position = {0, 0, 0};
    std::vector<BoneWeight> weights;
    std::vector<VertexNormal> normals;
    std::vector<UvSet> uvSets; // set k serves uv channel k
    // The distinct (normal index, uv0 index, uv1 index) the faces use here, in order of
    // first use; each becomes one ModelVertex.
    std::vector<IndexTriple> corners;
};

struct FaceGroup {
    std::vector<IndexTriple> vertexIndices; // one per face
    std::vector<IndexTriple> normalIndices; // per face, an index into each corner's vertex normals
    std::vector<IndexTripleList> uvIndices; // one list per uv channel
    SlotHandle indexBuffer;
    std::vector<IndexTriple> cornerIndices; // per face, each corner's place in its vertex's corners
    bool alphaPass = false;
    std::int32_t materialIndex = -1;

    std::int32_t FaceCount() const { return static_cast<std::int32_t>(vertexIndices.size()); }
};

struct ModelMesh {
    char name[64] = {};
    std::vector<MeshVertex> vertices;
    std::vector<FaceGroup> groups;
    std::int32_t cornerCount = 0;
    std::vector<std::int32_t> firstCorner; // per vertex, the buffer position of its first corner
    SlotHandle vertexBuffer;
    D3DXVECTOR3 boxMaximum = {0, 0, 0};
    D3DXVECTOR3 boxMinimum = {0, 0, 0};
};

struct ModelMaterial {
    TextureRecord firstTexture;
    TextureRecord secondTexture; // never loaded
    std::int32_t wrapU = 0;      // nonzero: repeat in u, 0: mirror
    std::int32_t wrapV = 0;
    D3DMATERIAL8 material = {};
};

struct PositionKey {
    std::int32_t time; // ms
    float x, y, z;
};

struct RotationKey {
    std::int32_t time; // ms; the pose ignores it
    D3DXQUATERNION rotation;
};

struct ModelBone {
    char name[64] = {};
    std::int32_t parentIndex = -1; // stored, used by nothing: keys are model-space poses
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    D3DXMATRIX boneMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

static_assert(sizeof(ModelVertex) == 56);
static_assert(ModelVertex::kFvf == 0x352);
static_assert(sizeof(BoneWeight) == 20);
static_assert(sizeof(PositionKey) == 16 && sizeof(RotationKey) == 20);
