// The river's course through the valley: a smooth centre line x(z) from the north edge of the
// terrain to the south edge (a cubic Hermite curve through key points, so each segment is
// exactly one cubic Bezier segment), its water width and the height of its banks along z.
#pragma once

#include "tools/scene/Vec.h"

#include <vector>

namespace scene {

struct RiverKey {
    float z, x;       // centre line point
    float width;      // water width, units
    float bankHeight; // height of the flat banks above the water level
};

class RiverCourse {
public:
    RiverCourse();

    float CentreX(float z) const;
    // dx/dz of the centre line.
    float Slope(float z) const;
    float Width(float z) const;
    float BankHeight(float z) const;
    // Signed distance across the river from its centre line, positive on the east (+x) side.
    float Offset(float x, float z) const;
    // Half the width of the carved channel: the bed rises to the banks' height there.
    float ChannelHalfWidth(float z) const;

    // The centre line as a cubic Bezier chain P[0..3m] at height y: key points at 3k, the
    // handles between them. Runs from the north edge to the south edge (downstream).
    std::vector<Vec3> BezierPoints(float y) const;
    const std::vector<RiverKey>& Keys() const { return keys_; }

private:
    // Segment index and parameter t in [0, 1] for z; keys run from large z to small z.
    int Segment(float z, float* t) const;
    float Tangent(int key) const;
    template <class Basis>
    float Blend(float z, const Basis& basis) const;

    std::vector<RiverKey> keys_;
};

} // namespace scene
