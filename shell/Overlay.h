// The loading screen and the clock and frames-per-second overlay: the glyph table of
// archive 452's "Digits\" folder and the layout of the glyphs that a clock text shows.
#pragma once

#include <cstdint>

namespace DigitGlyph {
constexpr int Colon = 10;
constexpr int Dot = 11;
constexpr int LetterA = 12;
constexpr int LetterM = 13;
constexpr int LetterP = 14;
constexpr int Count = 15;
} // namespace DigitGlyph

// The entry of each glyph in folder "Digits\" of archive 452, by DigitGlyph index.
extern const char* const DigitGlyphFiles[DigitGlyph::Count];

struct PlacedGlyph {
    int glyph;    // DigitGlyph index
    int position; // glyph cell from the base position
};

// The glyphs of the clock for the local time "HH:MM:SS": eight for the 24-hour clock;
// for the 12-hour clock the hour without a leading zero (its cell stays empty), then
// A or P and M in cells 8 and 9. Returns the number written to out (at most 10).
int ClockGlyphs(const char* time, bool twentyFourHours, PlacedGlyph out[10]);
// The glyphs of the FPS value: its decimal digits; any character below "0" is a dot.
int FpsGlyphs(std::int32_t fps, PlacedGlyph out[12]);
