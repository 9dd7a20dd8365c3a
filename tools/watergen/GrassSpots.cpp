#include "tools/watergen/GrassSpots.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "tools/art/Image.h"

namespace watergen {

namespace {

constexpr float kLattice = 22.0f;   // candidate spacing
constexpr float kSpacing = 40.0f;   // least distance between two spots
constexpr float kClearance = 3.0f;  // beyond the water's edge, the house and the bridge
// The saver stands tufts at the terrain's height query, which splits every cell along one
// diagonal while the ground is drawn along alternating ones (and follows the river's moved
// vertices): spots grow only where a tuft's root stands at most a little above the drawn
// ground (a floating root shows) and not deep below it (a sunk tuft looks short).
constexpr float kMostAbove = 0.4f, kMostBelow = 5.0f;
constexpr int kTargetTufts = 2500;
constexpr int kFewestTufts = 14, kMostTufts = 32;

enum class Place { Bank, Edge, Meadow };

struct Candidate {
    float x, z;
    float density;
    Place place;
    float order; // a fixed shuffle
};

// The banks and the forest edges take up to this many spots each, first; the meadows take
// the rest of the spots.
constexpr int kSpots = 110;
constexpr int kWanted[] = {30, 30, kSpots};

bool RootStandsOnTheGround(const scene::SceneLayout& layout, float x, float z) {
    const float above = layout.QueryHeight(x, z) - layout.MeshHeight(x, z);
    return above <= kMostAbove && above >= -kMostBelow;
}

bool Clear(const scene::SceneLayout& layout, float x, float z) {
    if (std::fabs(x) > scene::kTerrainHalf - 2 || std::fabs(z) > scene::kTerrainHalf - 2) return false;
    return !layout.InRiver(x, z, kClearance) && !layout.InHouse(x, z, kClearance) &&
           !layout.OnBridge(x, z, kClearance) && layout.GrassDensity(x, z) > 0 &&
           RootStandsOnTheGround(layout, x, z);
}

Place PlaceOf(const scene::SceneLayout& layout, float x, float z) {
    const float fromWater = std::fabs(layout.River().Offset(x, z)) - layout.River().Width(z) / 2;
    if (fromWater < kTuftReach + 70) return Place::Bank;
    const float forest = layout.CoverAt(x, z).forest;
    return forest > 0.2f && forest < 0.8f ? Place::Edge : Place::Meadow;
}

std::vector<Candidate> Candidates(const scene::SceneLayout& layout) {
    std::vector<Candidate> candidates;
    const int steps = static_cast<int>(2 * (scene::kTerrainHalf - kTuftReach) / kLattice);
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const float x = -scene::kTerrainHalf + kTuftReach + (i + art::Hash(i, j, 81)) * kLattice;
            const float z = -scene::kTerrainHalf + kTuftReach + (j + art::Hash(i, j, 82)) * kLattice;
            const float density = layout.GrassDensity(x, z);
            if (density < 0.25f || !SpotIsClear(layout, x, z)) continue;
            candidates.push_back({x, z, density, PlaceOf(layout, x, z), art::Hash(i, j, 83)});
        }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    return candidates;
}

bool FarFromAll(const std::vector<Candidate>& chosen, const Candidate& c) {
    return std::all_of(chosen.begin(), chosen.end(), [&](const Candidate& o) {
        return scene::GroundDistance(o.x, o.z, c.x, c.z) >= kSpacing;
    });
}

// Denser ground gets bigger patches; then all are scaled to the wanted total.
std::vector<GrassSpot> Spots(const scene::SceneLayout& layout, const std::vector<Candidate>& chosen) {
    std::vector<float> weights;
    for (const Candidate& c : chosen)
        weights.push_back(0.5f + c.density);
    const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
    std::vector<GrassSpot> spots;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const int tufts = static_cast<int>(std::lround(weights[i] / total * kTargetTufts));
        spots.push_back({chosen[i].x, layout.MeshHeight(chosen[i].x, chosen[i].z), chosen[i].z,
                         std::clamp(tufts, kFewestTufts, kMostTufts)});
    }
    return spots;
}

} // namespace

bool SpotIsClear(const scene::SceneLayout& layout, float x, float z) {
    constexpr int kDirections = 48, kRings = 6;
    if (!Clear(layout, x, z)) return false;
    for (int ring = 1; ring <= kRings; ++ring)
        for (int k = 0; k < kDirections; ++k) {
            const float reach = kTuftReach * ring / kRings;
            const float a = 6.2831855f * k / kDirections;
            if (!Clear(layout, x + reach * std::cos(a), z + reach * std::sin(a))) return false;
        }
    return true;
}

std::vector<GrassSpot> PlaceGrassSpots(const scene::SceneLayout& layout) {
    const std::vector<Candidate> candidates = Candidates(layout);
    std::vector<Candidate> chosen;
    for (Place place : {Place::Bank, Place::Edge, Place::Meadow}) {
        int wanted = kWanted[static_cast<int>(place)];
        for (const Candidate& c : candidates)
            if (wanted > 0 && chosen.size() < kSpots && c.place == place && FarFromAll(chosen, c)) {
                chosen.push_back(c);
                --wanted;
            }
    }
    return Spots(layout, chosen);
}

} // namespace watergen
