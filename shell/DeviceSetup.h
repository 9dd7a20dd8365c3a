// The gamma ramp of the "GmCntrl" setting, shared by device creation and shutdown.
#pragma once

#include "platform/d3d8/D3D8Types.h"

// Up to 100 the ramp darkens towards 0 (100 is the identity 256 i); above 100 it lifts the
// dark end towards a top entry of 65355.
D3DGAMMARAMP GammaRamp(int gamma);
