// The mesh file (".EMD"): little-endian, no padding. Header "emd\0", u16 version 768,
// u16 material count and two skipped bytes; then the materials (colours, power, wrap
// flags, two texture names), the bone table (name, parent) and the mesh table (per mesh
// its vertices with bone weights, normals and uv sets, and its face groups with vertex,
// normal and uv index triples). ParseMeshFile checks every count, length, name and index
// against the bytes and the lists; the writer in tools/modelgen is its exact inverse.
#pragma once

#include <cstdint>
#include <vector>

#include "show/MeshRecords.h"

constexpr std::uint16_t kMeshFileVersion = 768;
constexpr std::int32_t kMaxMeshFileMeshes = 9950; // further meshes are not read
constexpr std::int32_t kMaxMeshVertices = 65535;
constexpr std::int32_t kMaxMeshCorners = 65536; // indices are 16 bits wide

// A material record as the file stores it.
struct MeshFileMaterial {
    float ambient[3] = {};
    float diffuse[3] = {};
    float specular[3] = {};
    float power = 0.0f;
    std::int32_t wrapU = 0;
    std::int32_t wrapV = 0;
    char firstTexture[128] = {};
    char secondTexture[128] = {};
};

// The whole file: meshes carry their name, vertices and groups (material index and the
// face triples); corners and buffers are the loader's.
struct MeshFile {
    std::vector<MeshFileMaterial> materials;
    std::vector<ModelBone> bones; // name and parent only
    std::vector<ModelMesh> meshes;
};

// Reads and checks the bytes; false with `file` in an unspecified state when any field is
// missing, a count is negative or too large for the bytes left, a name is unterminated or
// too long, or an index names nothing.
bool ParseMeshFile(const void* bytes, std::uint32_t size, MeshFile& file);

// Whether groups of this material are drawn in the alpha pass: its first texture name
// ends in 'a', 'A', 's' or 'S'.
bool IsAlphaTextureName(const char* name);
