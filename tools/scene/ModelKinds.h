// The models the scene places, as the models generator builds them and the object map names
// them: file names in the archive folder "Models\", the nominal height (the map's size, the
// height of the mesh bounds), whether an animation goes with the mesh, the alpha reference,
// and the rough solid shape that camera paths and neighbours keep clear of.
#pragma once

#include "tools/scene/Vec.h"

namespace scene {

enum class Kind {
    House,
    Bridge,
    FirTall,
    Fir,
    FirYoung,
    Spruce,
    Pine,
    Birch,
    DeadTree,
    Stump,
    FallenLog,
    Fern,
    FernSmall,
    Bush,
    Juniper,
    Rock,
    RockFlat,
    Boulder,
    Bird,
    Moth,
    Dragonfly,
};
inline constexpr int kKindCount = static_cast<int>(Kind::Dragonfly) + 1;

struct ModelKind {
    Kind kind;
    const char* name;      // "FirTall"
    const char* mesh;      // "FirTall.EMD", looked up as "Models\FirTall.EMD"
    const char* animation; // "FirTall.ESA", or "none"
    float size;            // nominal height of the mesh bounds; instances vary around it
    int alphaRef;          // alpha-test reference of the model's alpha pass
    bool flies;            // rides a creature loop
    // Solid shape, as fractions of the height: a trunk of radius trunk x size up to the top,
    // and a cone of foliage whose base, at crownBase x size, has radius crown x size. Things
    // without a trunk (rocks, ferns, bushes) use the crown alone, from the ground up.
    float trunk;
    float crown;
    float crownBase;
};

const ModelKind& KindOf(Kind kind);

// Whether `p` comes within `margin` of the solid shape of a model of this kind and size whose
// base stands at `foot`: a tree's trunk and its cone of foliage, or the dome of a small thing.
bool TouchesModel(Kind kind, Vec3 foot, float size, Vec3 p, float margin);

} // namespace scene
