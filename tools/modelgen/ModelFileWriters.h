// Writers of the mesh file and the animation file, the exact inverses of ParseMeshFile and
// ParseAnimationFile: every field the readers take, in their order, nothing more. The
// mesh writer reads from each mesh only its name, vertices and groups (material index and
// the vertex, normal and uv triples); the animation writer writes every bone's keys.
// Records the file cannot hold (a normal whose weights are not as many as its vertex's,
// a face list whose normal or uv triples are not one per face) give no bytes at all.
#pragma once

#include <cstdint>
#include <vector>

#include "show/AnimationFile.h"
#include "show/MeshFile.h"

std::vector<std::uint8_t> WriteMeshFile(const MeshFile& file);
std::vector<std::uint8_t> WriteAnimationFile(const AnimationFile& file);
