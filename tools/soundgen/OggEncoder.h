// Encodes float PCM to an Ogg Vorbis file in memory with libvorbisenc (VBR at the
// given quality), with a fixed stream serial so the output is reproducible.
#pragma once

#include <cstdint>
#include <vector>

// interleaved holds frames x channels values in -1..1. Empty on failure.
std::vector<std::uint8_t> EncodeOggVorbis(const float* interleaved, long frames, int channels, long rate,
                                          float quality);
