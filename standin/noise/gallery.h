// A labelled gallery image of the noise kinds: each tile is a slice z = const through the 3D noise,
// evaluated with the arguments the rock generator uses (5 octaves, sample radius 2.5, detail
// attenuation 0.25), shown as grey levels 0..1 with its id and name underneath. The last two tiles
// are the generator's kinds 400 and 500.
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

// Besides the host's kinds (1 .. 33) the gallery shows the two the generator's Noise Type menu adds,
// sampled as the generator samples them.
inline constexpr int32_t kRidgedMultifractalKind = 400;  // the classic noise's ridged multifractal
inline constexpr int32_t kSimpleNoiseKind = 500;         // the seeded generator's basic noise

// Whether the gallery can show kind `id`.
bool galleryHasKind(int32_t id);

// Renders the gallery. An unknown `kind` gives an empty image (check galleryHasKind first).
// Sizes are clamped to 16..2048 pixels per tile.
image::Image renderGallery(const GalleryOptions& options);

}  // namespace standin::noise
