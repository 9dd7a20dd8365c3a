// The procedural misty forest at dawn: a sky with a low sun, ranges of spruce-covered
// ridges fading into haze, mist between them, light shafts and a framing foreground.
// The same scene at any size, for the loading picture and the dialog and preview bitmaps.
#pragma once

#include "tools/art/Image.h"

art::Image PaintForest(int width, int height, int seed);
