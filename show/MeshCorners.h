// Render corners of a mesh: each distinct (normal, uv0, uv1) combination that the faces
// use at a vertex becomes one ModelVertex, in vertex order and then order of first use;
// a face's 16-bit index is its vertex's first corner plus the corner's place. Pure
// functions over the records, so the loader fills pool buffers with them and the fuzz
// target plain arrays.
#pragma once

#include <cstdint>

#include "show/MeshFile.h"

// Marks each group's alpha pass and builds every mesh's corners, corner count and
// first-corner list; false when a mesh has more corners than 16-bit indices reach.
bool BuildMeshCorners(MeshFile& file);

// mesh.cornerCount vertices.
void WriteCornerVertices(const ModelMesh& mesh, ModelVertex* out);
// 3 x face count indices.
void WriteGroupIndices(const ModelMesh& mesh, const FaceGroup& group, std::uint16_t* out);
