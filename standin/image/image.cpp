/*
 * Stores pixels row by row in one vector, pastes images into each other with clipping, and packs
 * rows into the 8-bit RGB bytes that encodePng compresses.
 */
#include "standin/image/image.h"

#include <algorithm>
#include <cmath>

#include "standin/util/file.h"

namespace standin::image {

// Negative sizes become 0 before the size_t casts; pixels_ reads width_ and height_, so it must
// stay declared after them.
Image::Image(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

void Image::blit(const Image& source, int x, int y) {
  for (int sy = 0; sy < source.height(); ++sy) {
    const int ty = y + sy;
    // at() checks no bounds, so off-image targets are skipped: with x = -2, source column 2 lands
    // in column 0.
    if (ty < 0 || ty >= height_) continue;
    for (int sx = 0; sx < source.width(); ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= width_) continue;
      at(tx, ty) = source.at(sx, sy);
    }
  }
}

std::vector<std::uint8_t> Image::toRgb8() const {
  std::vector<std::uint8_t> bytes(pixels_.size() * 3);
  toRgb8(0, height_, bytes.data());
  return bytes;
}

void Image::toRgb8(int y0, int y1, std::uint8_t* out) const {
  // Clamping y0 first gives y1 its lower bound, so a reversed range writes nothing.
  y0 = std::clamp(y0, 0, height_);
  y1 = std::clamp(y1, y0, height_);
  const std::size_t begin = static_cast<std::size_t>(y0) * static_cast<std::size_t>(width_);
  const std::size_t end = static_cast<std::size_t>(y1) * static_cast<std::size_t>(width_);
  for (std::size_t i = begin; i < end; ++i, out += 3) {
    const Rgb& p = pixels_[i];
    out[0] = toByte(p.r);
    out[1] = toByte(p.g);
    out[2] = toByte(p.b);
  }
}

}  // namespace standin::image
