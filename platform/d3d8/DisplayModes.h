// The display modes the adapter offers: the X screen's modes through XRandR, or a fixed
// list of common modes when there is no display. Each size comes in X8R8G8B8 and R5G6B5.
#pragma once

#include <vector>

#include "platform/d3d8/D3D8Types.h"

struct AdapterModes {
    std::vector<D3DDISPLAYMODE> modes; // sorted by width, height, format
    D3DDISPLAYMODE desktop;            // the screen's current size in X8R8G8B8
};

AdapterModes QueryAdapterModes();
