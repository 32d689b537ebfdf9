// A labelled gallery image of the noise kinds: each tile is a slice z = const through the 3D noise,
// evaluated with the arguments the rock generator uses (5 octaves, sample radius 2.5, detail
// attenuation 0.25), shown as grey levels 0..1 with its id and name underneath.
#pragma once

#include <cstdint>
#include <optional>

#include "standin/image/image.h"

namespace standin::noise {

struct GalleryOptions {
  std::optional<int32_t> kind;  // one kind alone (larger tile), else every kind
  int32_t seed = 1;             // generator seed
  int tileSize = 0;             // pixels per tile side; 0 = 160 for all kinds, 512 for one
  int columns = 8;              // tiles per row (all kinds), clamped to 1..32
  double extent = 4.0;          // noise units across one tile
  double octaves = 5.0;
  bool absolute = false;
  double time = 0.0;
};

// Renders the gallery. An unknown `kind` gives an empty image (check findKind first to report it).
// Sizes are clamped to 16..2048 pixels per tile.
image::Image renderGallery(const GalleryOptions& options);

}  // namespace standin::noise
