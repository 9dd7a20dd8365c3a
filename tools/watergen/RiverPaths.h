// The river's strips along the layout's course, as the path file holds them: two layers over
// the same Bezier chain at the water level, the body (its texture running once every 80
// units), its edges under the ground of the banks, and the ripples over it (every 50 units),
// narrower and clear at their edges.
#pragma once

#include <vector>

#include "landscape/RiverFile.h"
#include "tools/scene/SceneLayout.h"

namespace watergen {

inline constexpr const char* kBodyTexture = "water1.tga";
inline constexpr const char* kRippleTexture = "water2.tga";

std::vector<RiverPathRecord> RiverLayers(const scene::SceneLayout& layout);

} // namespace watergen
