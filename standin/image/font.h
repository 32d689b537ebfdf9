// A small built-in bitmap font for labels on generated images (galleries, previews).
//
// 5×7 pixel glyphs for printable ASCII (32..126), one column of spacing, drawn at an integer scale.
// Characters outside that range draw as '?'.
#pragma once

#include <string_view>

#include "standin/image/image.h"

namespace standin::image {

inline constexpr int kGlyphWidth = 5;    // pixels at scale 1
inline constexpr int kGlyphHeight = 7;   // pixels at scale 1, no descenders below
inline constexpr int kGlyphAdvance = 6;  // horizontal step from one character to the next

// The width in pixels of `text` drawn at `scale` (no trailing spacing); 0 for empty text.
int textWidth(std::string_view text, int scale = 1);

// Draws `text` with its top-left corner at (x, y), `scale` pixels per font pixel (clamped to
// 1..16), clipped to the image.
void drawText(Image& image, int x, int y, std::string_view text, Rgb color, int scale = 1);

}  // namespace standin::image
