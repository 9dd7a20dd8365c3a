// A slanted, rounded segment face for the clock glyphs and the few letters of the loading
// picture: every character is a list of strokes in a unit box.
#pragma once

#include "tools/art/Image.h"

// Draws character `c` (digits, ':', '.', and the letters A D G I L M N O P) with its top-left
// corner at (x, y) and the given box size in pixels; unknown characters draw nothing.
void DrawGlyph(art::Image& image, char c, float x, float y, float width, float height, float radius,
               const art::Rgb& colour);
// A square glyph texture: white strokes on black, with a soft glow around them.
art::Image PaintGlyphTexture(char c, int size);
