// Camera shots and creature loops as the layout writes them: key points with a speed, a pause
// and an optional target, and the smooth cubic Bezier chain through them that the track file
// stores (key points at P[0], P[3], ...; two handles between neighbours).
#pragma once

#include "tools/scene/Vec.h"

#include <string>
#include <vector>

namespace scene {

struct TrackKey {
    Vec3 point;
    float speed = 10.0f; // units per second at this key point
    float pause = 0.0f;  // seconds held when the point arrives here
    bool hasTarget = false;
    Vec3 target;         // looked at on the segment that starts here
};

struct Track {
    std::string name;
    bool closed = false;          // a loop: the curve returns to its first key point
    bool notInShow = false;       // a creature loop, not a shot
    bool fixedViewpoints = false; // watched from the key points' targets instead of flown
    std::vector<TrackKey> keys;   // a loop lists each key point once
};

// The Bezier chain P[0..3m] of a track. Each key point's two handles lie on the line from the
// previous key point to the next (towards the neighbour at an open track's ends), each a third
// of the way to its neighbour, so the curve passes every key point smoothly. A loop ends on a
// copy of its first key point and is smooth across it.
std::vector<Vec3> ControlPoints(const Track& track);

// The point of segment k at s in [0, 1]: P[3k] at s = 0, P[3k+3] at s = 1.
Vec3 CurvePoint(const std::vector<Vec3>& points, int segment, float s);

int SegmentCount(const std::vector<Vec3>& points);

// Points along the whole curve, about `spacing` units apart along each segment's chord (at
// least 8 per segment), ends included.
std::vector<Vec3> SampleCurve(const std::vector<Vec3>& points, float spacing);

} // namespace scene
