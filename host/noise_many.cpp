// The block call of the seeded noise, in a file of its own: a module that supplies its own
// constructor for the holder (a test's planted fault does) still links it, and without the host's
// slot it takes the point-by-point path.
#include "host/noise.h"

namespace host {

void SeededNoise::NoiseMany(int32_t type, bool twoD, std::span<const Vector> points, double time, double octaves,
                            bool absolute, double sampleRadius, double detailAttenuation, int32_t repetition,
                            std::span<double> out) const noexcept {
  const std::size_t count = points.size() < out.size() ? points.size() : out.size();
  if (many_ == nullptr) {
    for (std::size_t k = 0; k < count; ++k) {
      out[k] = Noise(type, twoD, points[k], time, octaves, absolute, sampleRadius, detailAttenuation, repetition);
    }
    return;
  }
  constexpr std::size_t kBlock = 256;
  KhVector block[kBlock];
  for (std::size_t at = 0; at < count; at += kBlock) {
    const std::size_t size = count - at < kBlock ? count - at : kBlock;
    for (std::size_t k = 0; k < size; ++k) block[k] = points[at + k];
    many_(n_, type, twoD, block, static_cast<int32_t>(size), time, octaves, absolute, sampleRadius, detailAttenuation,
          repetition, out.data() + at);
  }
}

}  // namespace host
