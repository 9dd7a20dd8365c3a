// The camera track file "Data/Cam_Tracks.evd" (little-endian, no header: a track count,
// then per track a 16-bit point count in a 4-byte field, three flag bytes and the points,
// each 21 bytes or 33 with a target) and its text form. The parsers write over the tracks
// they are given and refuse any count, flag, float or length that does not fit.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "show/CamTrack.h"

// The track count (0 to 50) with tracks[0 .. count - 1] written, or -1 when the bytes are
// not a whole track file. Only the byte 1 sets a flag; a point without a target keeps the
// target it had; the upper half of a count field is ignored; a negative pause is refused.
std::int32_t ParseTrackFile(const void* data, std::uint32_t size, CamTrack tracks[kMaxCamTracks]);
std::int32_t ParseTrackText(std::istream& in, CamTrack tracks[kMaxCamTracks]);

// The file of the first count tracks, flags as 0 or 1 and the upper halves 0.
std::vector<std::uint8_t> TrackFileBytes(const CamTrack* tracks, std::int32_t count);
// The text form, one item a line, floats with six significant digits.
void WriteTrackText(std::ostream& out, const CamTrack* tracks, std::int32_t count);
