/*
 * Holds one constant row of measurements per kind and tests points against the rough solid that
 * row describes. Callers fetch a row by kind and scale its fractions by the instance's own size,
 * so a single row serves small and large specimens. Placement reads the same fractions for
 * spacing, so changing one shifts both neighbour gaps and camera clearance.
 */
#include "tools/scene/ModelKinds.h"

namespace scene {

namespace {

// Heights follow the scale of one unit to about 10 cm: a grown fir 180 to 240, the birch 100,
// ferns 8 to 14, the house 68 to its chimney top, a bird's body about a unit high.
constexpr ModelKind kKinds[kKindCount] = {
    {Kind::House, "House", "House.EMD", "none", 68.0f, 100, false, 0.0f, 0.0f, 0.0f},
    {Kind::Bridge, "Bridge", "Bridge.EMD", "none", 22.0f, 150, false, 0.0f, 0.0f, 0.0f},
    {Kind::FirTall, "FirTall", "FirTall.EMD", "FirTall.ESA", 240.0f, 150, false, 0.018f, 0.19f, 0.10f},
    {Kind::Fir, "Fir", "Fir.EMD", "Fir.ESA", 180.0f, 150, false, 0.02f, 0.21f, 0.10f},
    {Kind::FirYoung, "FirYoung", "FirYoung.EMD", "FirYoung.ESA", 110.0f, 150, false, 0.02f, 0.24f, 0.05f},
    {Kind::Spruce, "Spruce", "Spruce.EMD", "Spruce.ESA", 200.0f, 150, false, 0.02f, 0.22f, 0.06f},
    {Kind::Pine, "Pine", "Pine.EMD", "Pine.ESA", 210.0f, 150, false, 0.02f, 0.20f, 0.45f},
    {Kind::Birch, "Birch", "Birch.EMD", "Birch.ESA", 100.0f, 150, false, 0.025f, 0.28f, 0.35f},
    {Kind::DeadTree, "DeadTree", "DeadTree.EMD", "none", 140.0f, 150, false, 0.03f, 0.22f, 0.40f},
    {Kind::Stump, "Stump", "Stump.EMD", "none", 10.0f, 50, false, 0.0f, 0.7f, 0.0f},
    {Kind::FallenLog, "FallenLog", "FallenLog.EMD", "none", 9.0f, 50, false, 0.0f, 3.4f, 0.0f},
    {Kind::Fern, "Fern", "Fern.EMD", "Fern.ESA", 14.0f, 150, false, 0.0f, 0.9f, 0.0f},
    {Kind::FernSmall, "FernSmall", "FernSmall.EMD", "FernSmall.ESA", 8.0f, 150, false, 0.0f, 0.9f, 0.0f},
    {Kind::Bush, "Bush", "Bush.EMD", "Bush.ESA", 28.0f, 150, false, 0.0f, 0.6f, 0.0f},
    {Kind::Juniper, "Juniper", "Juniper.EMD", "none", 36.0f, 150, false, 0.0f, 0.3f, 0.0f},
    {Kind::Rock, "Rock", "Rock.EMD", "none", 14.0f, 50, false, 0.0f, 0.9f, 0.0f},
    {Kind::RockFlat, "RockFlat", "RockFlat.EMD", "none", 7.0f, 50, false, 0.0f, 2.2f, 0.0f},
    {Kind::Boulder, "Boulder", "Boulder.EMD", "none", 32.0f, 50, false, 0.0f, 0.75f, 0.0f},
    {Kind::Bird, "Bird", "Bird.EMD", "Bird.ESA", 1.0f, 50, true, 0.0f, 0.0f, 0.0f},
    {Kind::Moth, "Moth", "Moth.EMD", "Moth.ESA", 0.3f, 150, true, 0.0f, 0.0f, 0.0f},
    {Kind::Dragonfly, "Dragonfly", "Dragonfly.EMD", "Dragonfly.ESA", 0.25f, 50, true, 0.0f, 0.0f, 0.0f},
};

} // namespace

// The enum value is the row index and the row's own kind field is not checked, so rows must stay
// in enum order.
const ModelKind& KindOf(Kind kind) { return kKinds[static_cast<int>(kind)]; }

bool TouchesModel(Kind kind, Vec3 foot, float size, Vec3 p, float margin) {
    const ModelKind& k = KindOf(kind);
    const float up = p.y - foot.y;
    if (up < -margin || up > size + margin)
        return false;
    const float r = GroundDistance(p.x, p.z, foot.x, foot.z);
    // Without a trunk the radius is the same at every height: a Boulder of size 32 reaches 24 plus
    // the margin.
    if (k.trunk <= 0)
        return r < k.crown * size + margin;
    // Tested before the foliage because the trunk also counts below the crown.
    if (r < k.trunk * size + margin)
        return true;
    const float crownBottom = k.crownBase * size;
    if (up < crownBottom - margin)
        return false;
    // Share falls from 1 at the crown's base to 0 at the tip; the clamp covers points within the
    // margin beyond either end. For a FirTall of 240 the base is at 24, so at height 132 the share
    // is 108 / 216 = 0.5 and the radius 22.8 plus the margin.
    const float share = Clamp01((size - up) / (size - crownBottom));
    return r < k.crown * size * share + margin;
}

} // namespace scene
