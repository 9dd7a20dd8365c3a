// The one description of the Fernmoor valley that every scene generator reads: the ground's
// height and cover, the river, the house and the bridge, every placed model, the creatures'
// loops and the camera's shots. It is fixed data and fixed seeds: the same layout every run.
//
// World frame: y up; the terrain spans x and z in -1250..1250 (40 x 40 vertices, cells of
// 2500/39 units); one unit is about 10 cm. The sun stands at azimuth 225, elevation 20.
//
//   scene::SceneLayout layout;
//   float y = layout.GroundHeight(x, z);
//   for (const scene::Instance& i : layout.Instances()) ...
#pragma once

#include "tools/scene/ModelKinds.h"
#include "tools/scene/RiverCourse.h"
#include "tools/scene/TerrainGrid.h"
#include "tools/scene/TrackPath.h"
#include "tools/scene/Vec.h"

#include <vector>

namespace scene {

inline constexpr float kSunAzimuth = 225.0f;
inline constexpr float kSunElevation = 20.0f;
// The smoke emitter of the show sits on the chimney top.
inline constexpr Vec3 kChimneyTop{-357.0f, 199.0f, -468.0f};
inline constexpr float kWaterLevel = 100.0f;

// The direction sunlight travels: (0.6645, -0.3420, 0.6645).
Vec3 SunLightDirection();

enum class Ground { Meadow, Forest, Bank, Rock };

// Shares of the four ground covers at a point; they add up to 1.
struct GroundCover {
    float meadow = 0, forest = 0, bank = 0, rock = 0;
};

// The log house. Its model's bounds are `length` along the model's x (the roof ridge),
// `depth` along z and `height` along y, from its base on the ground to the chimney top, which
// stands at (chimney.x, height, chimney.z) from the bounds centre in the model's frame.
struct House {
    Vec3 centre;     // x, z: the bounds centre seen from above; y: the base
    float turn = 0;  // degrees about y
    float length = 84, depth = 56, height = 68;
    Vec2 chimney{20, 0};
};

// The log bridge across the river: `length` along the model's x, `width` along z, `height`
// from the bottom of its bounds (its posts) to the rail tops; the deck's top lies
// `deckAboveBase` above that bottom.
struct Bridge {
    Vec2 centre;
    float turn = 0;
    float length = 90, width = 18, height = 22, deckAboveBase = 12;
    float deckHeight = 0; // world height of the deck's top
    float Base() const { return deckHeight - deckAboveBase; }
};

// One placed model, as the object map places it.
struct Instance {
    Kind kind = Kind::Rock;
    Vec3 position;     // the world point of the model's bounds centre
    float turn = 0;    // degrees about y
    float size = 0;    // height of the bounds
    int track = -1;    // creature loop (track index) ridden, -1 for none
    int startKey = 0;  // key point of that loop where the ride starts (0 = its first)
    Vec3 offset;       // a rider is drawn at its track position minus this
    bool cameraFollows = false;
    float Base() const { return position.y - size / 2; }
};

class SceneLayout {
public:
    SceneLayout();

    // The ground's height function: smooth, sampled at the grid's vertices for the terrain.
    float GroundHeight(float x, float z) const;
    Vec3 GroundNormal(float x, float z) const;
    // Steepness: the length of the height function's gradient (rise per unit).
    float Slope(float x, float z) const;
    // The terrain grid (vertex (c, r): c along x, row 0 at z = +1250) and its drawn surface.
    Vec3 TerrainVertex(int column, int row) const { return grid_.Vertex(column, row); }
    float MeshHeight(float x, float z) const { return grid_.SurfaceHeight(x, z); }
    // The grid's height as the saver's terrain query (Terrain::GetHeight, layer lift aside)
    // answers it; it differs from MeshHeight beside the river's moved vertices.
    float QueryHeight(float x, float z) const { return grid_.QueryHeight(x, z); }
    const TerrainGrid& Grid() const { return grid_; }

    GroundCover CoverAt(float x, float z) const;
    Ground GroundAt(float x, float z) const;
    // 0 where no grass may grow (water, bank, rock, under the house and the bridge, and where
    // the terrain's height query misses the drawn ground by more than 1.5, mostly beside the
    // river) to 1 in the open meadow; the forest floor holds a little.
    float GrassDensity(float x, float z) const;

    const RiverCourse& River() const { return river_; }
    // The river's centre line at the water level as a Bezier chain, and its water width at
    // each key point (points 0, 3, 6, ...).
    std::vector<Vec3> RiverPoints() const { return river_.BezierPoints(kWaterLevel); }
    std::vector<float> RiverKeyWidths() const;
    // True where the point lies over the river's water (within half its width of the centre line).
    bool InRiver(float x, float z, float margin = 0) const;

    const House& TheHouse() const { return house_; }
    Vec3 ChimneyTop() const;
    // True where (x, z) lies within the house's footprint grown by `margin`.
    bool InHouse(float x, float z, float margin) const;
    const Bridge& TheBridge() const { return bridge_; }
    bool OnBridge(float x, float z, float margin) const;

    // Tracks in the order of the track file: the shots (track 0 opens the show) and the
    // creature loops (closed, not in the show).
    const std::vector<Track>& Tracks() const { return tracks_; }
    // The index of the track of that name, -1 when there is none.
    int TrackIndex(const char* name) const;
    const std::vector<Instance>& Instances() const { return instances_; }

private:
    // The height without the river's channel.
    float LandHeight(float x, float z) const;
    float ForestShare(float x, float z) const;

    RiverCourse river_;
    House house_;
    Bridge bridge_;
    TerrainGrid grid_;
    std::vector<Track> tracks_;
    std::vector<Instance> instances_;
};

// The shots and creature loops, and the placed models, built from a layout whose ground,
// river, house and bridge stand (tools/scene/Shots.cpp, tools/scene/Placement.cpp); the
// models keep clear of the tracks.
std::vector<Track> BuildTracks(const SceneLayout& layout);
std::vector<Instance> PlaceInstances(const SceneLayout& layout);

} // namespace scene
