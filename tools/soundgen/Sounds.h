// The authored sounds of the saver, each synthesised from code and a fixed seed.
#pragma once

#include "tools/soundgen/Synth.h"

// SOUND 468: a calm piece of 64 seconds that loops without a seam.
Stereo ComposeMusic();
// SOUND 485, WAVE 483, WAVE 482: seamless ambient loops.
Stereo StreamWater();
Stereo WindInLeaves();
Stereo Birdsong();
// WAVE 475 to 479: single calls, played now and then at a random pan.
Stereo ThrushPhrase();
Stereo WoodPigeonCoo();
Stereo WoodpeckerDrum();
Stereo TitCall();
Stereo OwlHoot();
