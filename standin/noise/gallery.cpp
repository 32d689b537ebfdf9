// The noise gallery: one tile per kind, labelled with the built-in bitmap font.
#include "standin/noise/gallery.h"

#include <string>
#include <vector>

#include "standin/image/font.h"
#include "standin/noise/noise.h"

namespace standin::noise {

namespace {

constexpr image::Rgb kBackground{0.11f, 0.11f, 0.12f};
constexpr image::Rgb kLabel{0.86f, 0.86f, 0.84f};
constexpr image::Rgb kFaint{0.55f, 0.55f, 0.55f};

// The two kinds the generator's Noise Type menu offers beyond the host's noise kinds, sampled as
// the generator samples them: the classic noise's ridged multifractal (5 octaves, offset 0.5,
// gain 1) and the seeded generator's basic noise.
struct ExtraKind {
  int32_t id;
  const char* label;
};
constexpr ExtraKind kExtraKinds[] = {{kRidgedMultifractalKind, "Ridged Multifractal"}, {kSimpleNoiseKind, "Simple Noise"}};

const ExtraKind* findExtra(int32_t id) {
  for (const ExtraKind& k : kExtraKinds) {
    if (k.id == id) return &k;
  }
  return nullptr;
}

// One tile: a z = const slice of kind `id`, the image's up being +y.
image::Image renderTile(const SeededNoise& gen, const ClassicNoise& classic, int32_t id, int size,
                        const GalleryOptions& o) {
  image::Image tile(size, size);
  const double step = o.extent / static_cast<double>(size);
  // A slice between lattice planes and off the axes, so no tile edge sits on a lattice boundary.
  const Vec3 origin{0.213, 0.137, 0.371};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Vec3 p{origin.x + (x + 0.5) * step, origin.y + (size - y - 0.5) * step, origin.z};
      const double n = id == kRidgedMultifractalKind ? classic.ridgedMultifractal(p, 5.0, 0.5, 1.0)
                       : id == kSimpleNoiseKind       ? gen.basic(p)
                                                      : gen.noise(id, false, p, o.time, o.octaves, o.absolute, 2.5, 0.25, 0);
      const auto v = static_cast<float>(n);
      tile.at(x, y) = {v, v, v};
    }
  }
  return tile;
}

}  // namespace

bool galleryHasKind(int32_t id) { return findKind(id) != nullptr || findExtra(id) != nullptr; }

image::Image renderGallery(const GalleryOptions& options) {
  SeededNoise gen(options.seed);
  gen.initFbm(18, 2.0, 0.5);
  ClassicNoise classic;
  classic.initFbm(18, 2.0, 0.5);
  struct Shown {
    int32_t id;
    const char* label;
  };
  std::vector<Shown> shown;
  if (options.kind) {
    if (const KindInfo* k = findKind(*options.kind)) {
      shown.push_back({k->id, k->label});
    } else if (const ExtraKind* e = findExtra(*options.kind)) {
      shown.push_back({e->id, e->label});
    } else {
      return {};
    }
  } else {
    for (const KindInfo& k : kinds()) shown.push_back({k.id, k.label});
    for (const ExtraKind& e : kExtraKinds) shown.push_back({e.id, e.label});
  }
  const bool single = shown.size() == 1;
  int tile = options.tileSize > 0 ? options.tileSize : (single ? 512 : 160);
  tile = tile < 16 ? 16 : (tile > 2048 ? 2048 : tile);
  const int scale = tile >= 400 ? 2 : 1;
  int columns = single ? 1 : (options.columns < 1 ? 1 : (options.columns > 32 ? 32 : options.columns));
  const int count = static_cast<int>(shown.size());
  if (columns > count) columns = count;
  const int rows = (count + columns - 1) / columns;
  const int margin = 8 * scale;
  const int labelHeight = image::kGlyphHeight * scale + 8 * scale;
  const int headerHeight = image::kGlyphHeight * scale + 10 * scale;
  const int width = margin + columns * (tile + margin);
  const int height = headerHeight + rows * (tile + labelHeight) + margin;
  image::Image out(width, height, kBackground);

  const std::string header = "Korvelin noise  seed " + std::to_string(options.seed) + "  octaves " +
                             std::to_string(options.octaves).substr(0, 4) + (options.absolute ? "  absolute" : "");
  image::drawText(out, margin, margin, header, kFaint, scale);

  for (int i = 0; i < count; ++i) {
    const int col = i % columns, row = i / columns;
    const int x = margin + col * (tile + margin);
    const int y = headerHeight + row * (tile + labelHeight);
    out.blit(renderTile(gen, classic, shown[static_cast<size_t>(i)].id, tile, options), x, y);
    std::string label = std::to_string(shown[static_cast<size_t>(i)].id) + " " + shown[static_cast<size_t>(i)].label;
    while (label.size() > 1 && image::textWidth(label, scale) > tile) label.pop_back();
    image::drawText(out, x, y + tile + 4 * scale, label, kLabel, scale);
  }
  return out;
}

}  // namespace standin::noise
