// The grass's patches: about 110 spots on the meadows, along the river's banks and at the
// forest edges, about 2500 tufts in all. Each spot stands where every tuft the saver may
// scatter around it (up to three quarters of a terrain cell away, as wide as a tuft) lies
// on grass ground: never in the water, on the bridge or under the house, and where the
// terrain's height query meets the drawn ground.
#pragma once

#include <vector>

#include "landscape/GrassFile.h"
#include "tools/scene/SceneLayout.h"

namespace watergen {

// How far from its spot a tuft's base may stand, and how far its blades reach past it.
inline constexpr float kTuftReach = 0.75f * scene::kTerrainCell + 17.0f;

std::vector<GrassSpot> PlaceGrassSpots(const scene::SceneLayout& layout);

// Whether no tuft around a spot at (x, z) can stand in the water, on the bridge, under the
// house, off the terrain or off the drawn ground.
bool SpotIsClear(const scene::SceneLayout& layout, float x, float z);

} // namespace watergen
