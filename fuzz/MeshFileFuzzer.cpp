// libFuzzer target over the mesh file: any bytes are read without harm; a file that is
// accepted gets its corners built with every index inside its mesh's corners, and the
// writer gives back the same fields.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "show/MeshCorners.h"
#include "show/MeshFile.h"
#include "tools/modelgen/ModelFileWriters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MeshFile file;
    if (!ParseMeshFile(data, static_cast<std::uint32_t>(size), file)) return 0;
    const std::vector<std::uint8_t> written = WriteMeshFile(file);
    MeshFile again;
    if (!ParseMeshFile(written.data(), static_cast<std::uint32_t>(written.size()), again) ||
        WriteMeshFile(again) != written)
        std::abort();
    if (!BuildMeshCorners(file)) return 0;
    for (const ModelMesh& mesh : file.meshes) {
        std::vector<ModelVertex> vertices(mesh.cornerCount);
        WriteCornerVertices(mesh, vertices.data());
        for (const FaceGroup& group : mesh.groups) {
            std::vector<std::uint16_t> indices(3 * static_cast<std::size_t>(group.FaceCount()));
            WriteGroupIndices(mesh, group, indices.data());
            for (std::uint16_t i : indices)
                if (i >= mesh.cornerCount) std::abort();
        }
    }
    return 0;
}
