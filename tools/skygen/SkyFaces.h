// The sky box's six face pictures. Each texel takes the colour of the direction in which the
// box's own geometry shows it: its texture coordinates are carried back through the face's
// vertices to a point on the box, seen from the centre. Neighbouring faces therefore agree
// along their shared edges by construction.
#pragma once

#include <vector>

#include "tools/art/Image.h"
#include "tools/skygen/SkyPicture.h"

namespace sky {

// The point of the box face `face` (0 to 5, the sky box's order) that shows texture
// coordinates (u, v); not normalised.
Vec3 FacePoint(int face, float u, float v);

// The six faces, side x side texels each, in face order.
std::vector<art::Image> RenderFaces(const SkyPicture& picture, int side);

} // namespace sky
