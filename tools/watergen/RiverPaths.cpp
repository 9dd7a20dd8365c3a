#include "tools/watergen/RiverPaths.h"

#include <cstring>

namespace watergen {

namespace {

struct Layer {
    const char* texture;
    float textureLength;
    float reach; // share of the carved channel's half width the strip covers
};

// The body reaches well past the carved channel onto the flat banks, since the coarse
// ground mesh dips between its rows there; the ripples, clear at their edges, stay over the
// water.
constexpr Layer kLayers[] = {{kBodyTexture, 80.0f, 1.7f}, {kRippleTexture, 50.0f, 0.85f}};

RiverPathRecord LayerPath(const scene::SceneLayout& layout, const Layer& layer) {
    const std::vector<scene::Vec3> centre = layout.RiverPoints();
    RiverPathRecord path;
    path.pointCount = static_cast<std::uint16_t>(centre.size());
    std::strncpy(path.textureName, layer.texture, RiverPathRecord::kMaxNameLength);
    path.textureLength = layer.textureLength;
    for (std::size_t i = 0; i < centre.size(); ++i) {
        const scene::Vec3& p = centre[i];
        // Handles take the width of their key point; only key points' widths are read.
        const scene::Vec3& key = centre[i - i % 3];
        path.points[i] = {p.x, p.y, p.z, layout.River().ChannelHalfWidth(key.z) * layer.reach};
    }
    return path;
}

} // namespace

std::vector<RiverPathRecord> RiverLayers(const scene::SceneLayout& layout) {
    std::vector<RiverPathRecord> paths;
    for (const Layer& layer : kLayers)
        paths.push_back(LayerPath(layout, layer));
    return paths;
}

} // namespace watergen
