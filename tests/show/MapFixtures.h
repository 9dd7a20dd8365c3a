// Small object maps for the show's tests: model entries and instances as records, the bytes
// of their map file, a scene archive holding a one-triangle model, and a heap-held map (the
// object is large) whose tracks are a given set.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Records.h"
#include "show/ObjectMap.h"
#include "tests/show/MeshFixtures.h"
#include "tools/mediaarc/ArchiveWriter.h"
#include "tools/modelgen/ModelFileWriters.h"

inline MapModel ModelEntry(const char* mesh, const char* animation, std::int32_t alphaReference) {
    MapModel m;
    std::snprintf(m.meshFile, sizeof m.meshFile, "%s", mesh);
    std::snprintf(m.animationFile, sizeof m.animationFile, "%s", animation);
    m.alphaReference = alphaReference;
    return m;
}

// A standing instance of the slot at p: upright, no fog of its own, never culled.
inline ObjectInstance StandingAt(std::int32_t slot, const D3DXVECTOR3& p, float size = 10.0f) {
    ObjectInstance i;
    i.position = p;
    i.size = size;
    D3DXMatrixIdentity(&i.orientation);
    i.fogStart = -1.0f;
    i.cullDistance = -1.0f;
    i.animationSpeed = 1.0f;
    i.modelSlot = slot;
    return i;
}

// A creature of the slot riding the track from the key point, drawn offset from it.
inline ObjectInstance RidingOn(std::int32_t slot, std::int32_t track, std::int32_t startKey,
                               const D3DXVECTOR3& offset = {0, 0, 0}) {
    ObjectInstance i = StandingAt(slot, {0, 0, 0}, 1.0f);
    i.trackIndex = track;
    i.trackStartPoint = startKey;
    i.trackOffset = offset;
    return i;
}

inline std::vector<std::uint8_t> MapBytes(const std::vector<MapModel>& models,
                                          const std::vector<ObjectInstance>& instances) {
    return MapFileBytes(models, instances);
}

// The one-triangle model as "Models\Tri.EMD" (its texture is not in the archive).
inline std::vector<std::uint8_t> ModelArchive() {
    ArchiveWriter writer;
    writer.AddFiles({{"Models\\Tri.EMD", WriteMeshFile(TriangleFile())}});
    return writer.Finish();
}

// A map of its own, loaded from bytes with the models of an archive.
class MapUnderTest {
public:
    explicit MapUnderTest(CamTracks* tracks = nullptr) : map(std::make_unique<ObjectMap>()) {
        map->tracks = tracks;
    }

    HRESULT Load(const std::vector<std::uint8_t>& bytes) { return LoadPrefix(bytes, bytes.size()); }
    HRESULT LoadPrefix(const std::vector<std::uint8_t>& bytes, std::size_t count) {
        MemoryFile file{archive.data(), static_cast<std::uint32_t>(archive.size()), 0};
        return map->Load("map", BlockOf(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + count)),
                         static_cast<std::uint32_t>(count), &file);
    }

    ObjectMap* operator->() { return map.get(); }
    ObjectMap& operator*() { return *map; }

    std::vector<std::uint8_t> archive = ModelArchive();
    std::unique_ptr<ObjectMap> map;
};

// A file name of this process in the temporary folder, removed with the object.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& stem)
        : path((std::filesystem::temp_directory_path() / ("fernmoor-" + stem + "-" + std::to_string(::getpid())))
                   .string()) {}
    ~TemporaryFile() {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    const char* c_str() const { return path.c_str(); }

    std::string path;
};
