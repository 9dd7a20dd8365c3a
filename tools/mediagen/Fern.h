// A fern frond: a curving stem with alternating leaflets that shorten towards the tip,
// each leaflet fringed with small lobes. Used for the About picture and the icon.
#pragma once

#include "tools/art/Image.h"

// The frond grows from (x, y) upwards, `length` pixels long, bending right by `bend`.
void DrawFern(art::Image& image, float x, float y, float length, float bend, const art::Rgb& colour);
