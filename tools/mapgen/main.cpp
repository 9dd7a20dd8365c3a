// mapgen DIR: writes DIR/Data/Map.emp, the scene layout's placed models through the object
// map's own writer. One model slot per kind, in the kinds' order, with the kind's file names
// and alpha reference; one instance per placed model. Standing models keep the layout's turn
// and size and put their base on the ground as the saver's terrain answers it from the
// generated DIR/Data/Land.eld, at most one unit deep (the layout sinks them a little so that
// no side floats on a slope); the bridge spans the river on its posts and keeps its height;
// creatures start on their loops.
#include "core/Geometry.h"
#include "landscape/Terrain.h"
#include "show/ObjectMap.h"
#include "tools/scene/SceneLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// How deep below the ground a base may sink, and where it must stay.
constexpr float kDeepestSink = 1.0f;

void FillSlot(const scene::ModelKind& kind, ModelSlot* slot) {
    std::strcpy(slot->meshFolder, "Models\\");
    std::strcpy(slot->animationFolder, "Models\\");
    std::snprintf(slot->meshFile, sizeof slot->meshFile, "%s", kind.mesh);
    std::snprintf(slot->animationFile, sizeof slot->animationFile, "%s", kind.animation);
    slot->alphaReference = kind.alphaRef;
}

// The bounds centre's height: creatures and the bridge as the layout has them, anything
// else with its base on the ground, sunk at most one unit.
float CentreHeight(const Terrain& terrain, const scene::Instance& placed) {
    if (placed.track >= 0 || placed.kind == scene::Kind::Bridge) return placed.position.y;
    float ground = 0.0f;
    terrain.GetHeight(placed.position.x, &ground, placed.position.z, 0);
    const float base = std::clamp(placed.Base(), ground - kDeepestSink, ground);
    return base + placed.size / 2;
}

ObjectInstance InstanceOf(const Terrain& terrain, const scene::Instance& placed) {
    ObjectInstance i;
    i.position = D3DXVECTOR3(placed.position.x, CentreHeight(terrain, placed), placed.position.z);
    i.size = placed.size;
    D3DXMatrixRotationY(&i.orientation, placed.turn * kRadiansPerDegree);
    i.fogStart = 0.0f;
    i.fogEnd = 0.0f;
    i.cullDistance = -1.0f;
    i.animationSpeed = 1.0f;
    i.modelSlot = static_cast<std::int32_t>(placed.kind);
    i.trackIndex = placed.track;
    i.trackStartPoint = placed.track >= 0 ? placed.startKey : 0;
    i.trackOffset = D3DXVECTOR3(placed.offset.x, placed.offset.y, placed.offset.z);
    i.cameraFollows = placed.cameraFollows ? 1 : 0;
    return i;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mapgen DIR\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Data";
    const std::string land = (folder / "Land.eld").string();
    auto terrain = std::make_unique<Terrain>();
    if (FAILED(terrain->Load(nullptr, land.c_str(), nullptr, 0))) {
        std::fprintf(stderr, "mapgen: cannot read the terrain %s\n", land.c_str());
        return 1;
    }
    const scene::SceneLayout layout;
    const std::vector<scene::Instance>& placed = layout.Instances();
    if (placed.size() > ObjectMap::kMaxInstances) {
        std::fprintf(stderr, "mapgen: %zu instances, the map holds %d\n", placed.size(), ObjectMap::kMaxInstances);
        return 1;
    }
    auto map = std::make_unique<ObjectMap>();
    map->modelCount = scene::kKindCount;
    for (int k = 0; k < scene::kKindCount; ++k) FillSlot(scene::KindOf(static_cast<scene::Kind>(k)), &map->slots[k]);
    map->instanceCount = static_cast<std::int32_t>(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) map->instances[i] = InstanceOf(*terrain, placed[i]);

    const std::string path = (folder / "Map.emp").string();
    if (FAILED(map->Save(path.c_str()))) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
