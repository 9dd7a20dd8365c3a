// The sun's and the smoke's sprites, square pictures with alpha: the sun's glow (a bright
// core in a wide, soft falloff), the two flare rings, and a soft puff of chimney smoke.
#pragma once

#include "tools/art/Image.h"

namespace sky {

art::Image CoronaGlow(int side);
// A faint disc with a brighter rim.
art::Image FlareCircle(int side);
// A thin ring.
art::Image FlareRing(int side);
art::Image SmokePuff(int side);

} // namespace sky
