/*
 * Keeps float pixels in one row-major buffer, copies images into each other with clipping, and
 * flattens them to bytes through toByte, one channel at a time.
 */
#include "standin/image/image.h"

#include <algorithm>
#include <cmath>

#include "standin/util/file.h"

namespace standin::image {

// The buffer is sized from the clamped members, so they must stay declared before pixels_; a
// negative side gives no pixels.
Image::Image(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

void Image::blit(const Image& source, int x, int y) {
  for (int sy = 0; sy < source.height(); ++sy) {
    const int ty = y + sy;
    if (ty < 0 || ty >= height_) continue;
    for (int sx = 0; sx < source.width(); ++sx) {
      const int tx = x + sx;
      if (tx < 0 || tx >= width_) continue;
      at(tx, ty) = source.at(sx, sy);
    }
  }
}

std::vector<std::uint8_t> Image::toRgb8() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixels_.size() * 3);
  for (const Rgb& p : pixels_) {
    bytes.push_back(toByte(p.r));
    bytes.push_back(toByte(p.g));
    bytes.push_back(toByte(p.b));
  }
  return bytes;
}

std::uint8_t toByte(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 255;
  // lround takes halves away from zero: 0.5 gives 127.5, hence 128.
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

}  // namespace standin::image
