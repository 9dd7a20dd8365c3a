// The scene's models, each built from code and a fixed seed: the mesh (and, for the
// swaying plants and the flying creatures, the bones and their animation) and the names
// of the textures it uses. Sizes are in world units (one unit about 10 cm), the base of
// every standing model at y = 0, creatures nose along +x with their wings along z.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "show/AnimationFile.h"
#include "tools/modelgen/MeshBuilder.h"

namespace modelgen {

struct BuiltModel {
    MeshBuilder mesh;
    std::optional<AnimationFile> animation;
};

// Conifers: a trunk and drooping layers of needle cards, narrowing to the top.
struct ConiferStyle {
    float height;
    float trunkRadius;
    float crownBase;   // lowest branches, as a fraction of the height
    float crownRadius; // radius of the lowest layer
    float crownShape;  // 1 a straight cone; below 1 fuller, above 1 slimmer at the top
    int layers;
    int cardsPerLayer;
    float droop;
    float swayDegrees; // at the top bone; 0 for a tree without bones that does not move
    const char* bark;
    const char* needles;
    unsigned seed;
};
BuiltModel Conifer(const ConiferStyle& style);
// A pine: a tall bare trunk under a few limbs that end in tufts of needles.
BuiltModel Pine(const ConiferStyle& style);

BuiltModel Birch();
BuiltModel DeadTree();
BuiltModel Stump();
BuiltModel FallenLog();
BuiltModel Fern(float height, int fronds, unsigned seed);
BuiltModel Bush(unsigned seed);
BuiltModel Rock(float height, float width, float depth, float roughness, unsigned seed);
BuiltModel House();
BuiltModel Bridge();
BuiltModel Bird();
BuiltModel Moth();
BuiltModel Dragonfly();

// Lifts a standing model so its lowest point is the base at y = 0 (a flying one keeps its
// centre) and scales it about the origin to the given height, keys and all.
void FitHeight(BuiltModel& model, float height, bool standing);

// Sway in the wind: bone b turns about its joint by degrees[b] about the wind's horizontal
// axis once a cycle, and by a third of that across it twice a cycle, late by phase[b]
// cycles; whole cycles, so the loop closes, and measured from the rest pose at the start.
AnimationFile Sway(const std::vector<BoneSpec>& bones, std::int32_t length, std::int32_t interval,
                   const std::vector<float>& degrees, const std::vector<float>& phase);

} // namespace modelgen
