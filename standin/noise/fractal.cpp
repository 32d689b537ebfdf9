#include "standin/noise/fractal.h"

#include <cmath>

namespace standin::noise::detail {

void splitWide(double x, int32_t& cell, double& frac) {
  if (!std::isfinite(x)) {
    cell = 0;
    frac = 0.0;
    return;
  }
  // floor(x) modulo 2^32; x − floor(x) is exact in float64.
  constexpr double kWrap = 4294967296.0;
  const double fl = std::floor(x);
  double m = fl - kWrap * std::floor(fl / kWrap);
  if (!(m >= 0.0) || m >= kWrap) m = 0.0;
  cell = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(m)));
  frac = x - fl;
  if (!(frac >= 0.0 && frac < 1.0)) frac = 0.0;
}

void fillSpectrum(Tables& t, int32_t maxOctaves, double lacunarity, double exponent) {
  const int32_t count = maxOctaves < 1 ? 1 : (maxOctaves > kMaxOctaves ? kMaxOctaves : maxOctaves);
  const double lac =
      std::isfinite(lacunarity) ? (lacunarity < 1.01 ? 1.01 : (lacunarity > 16.0 ? 16.0 : lacunarity)) : 2.0;
  const double e = std::isfinite(exponent) ? (exponent < -2.0 ? -2.0 : (exponent > 4.0 ? 4.0 : exponent)) : 0.5;
  // The common exponents take sqrt and division, exactly rounded everywhere; others need pow once.
  double ratio;
  if (e == 0.5) {
    ratio = 1.0 / std::sqrt(lac);
  } else if (e == 1.0) {
    ratio = 1.0 / lac;
  } else if (e == 0.0) {
    ratio = 1.0;
  } else {
    ratio = std::pow(lac, -e);
  }
  fillSpectrumRatio(t, count, lac, e, ratio);
}

double Context::snapAngular(double radiansPerUnit) const {
  if (repetition <= 0) return radiansPerUnit;
  constexpr double kTwoPi = 2.0 * kPi;
  const double turns = radiansPerUnit * static_cast<double>(repetition) / kTwoPi;
  if (!(turns < 1.0e9 && turns > -1.0e9)) return radiansPerUnit;
  const double n = static_cast<double>(static_cast<int64_t>(turns < 0.0 ? turns - 0.5 : turns + 0.5));
  return n * kTwoPi / static_cast<double>(repetition);
}

Vec3 warpField(const Context& c, const Vec3& p, uint32_t stream, int octaves, double baseScale) {
  const int n = octaves < 1 ? 1 : (octaves > c.tables->maxOctaves ? c.tables->maxOctaves : octaves);
  Vec3 sum{};
  double amp = 1.0, norm = 0.0;
  for (int i = 0; i < n; ++i) {
    const Lattice l = c.octave(i, stream, {baseScale, baseScale, baseScale});
    sum += l.gradient3(p) * amp;
    norm += amp * amp;
    amp *= 0.5;
  }
  return sum / std::sqrt(norm);
}

double portableSin(double x) {
  if (!(x > -1.0e12 && x < 1.0e12)) return 0.0;
  // x = k·2π + r with r in [−π, π]; 2π split in two parts so the reduction stays accurate.
  constexpr double kInvTwoPi = 0.15915494309189535;
  constexpr double kTwoPiHi = 6.28318530717958623;     // 2π rounded to 53 bits
  constexpr double kTwoPiLo = 2.4492935982947064e-16;  // 2π − kTwoPiHi
  const double q = x * kInvTwoPi;
  const double k = static_cast<double>(static_cast<int64_t>(q < 0.0 ? q - 0.5 : q + 0.5));
  double r = (x - k * kTwoPiHi) - k * kTwoPiLo;
  // Fold into [−π/2, π/2]: sin(π − r) = sin(r).
  constexpr double kHalfPi = 1.5707963267948966;
  if (r > kHalfPi) r = kPi - r;
  if (r < -kHalfPi) r = -kPi - r;
  const double r2 = r * r;
  // Taylor series to r^15 (error below 1e-9 on [−π/2, π/2]).
  double s = -1.0 / 1307674368000.0;
  s = s * r2 + 1.0 / 6227020800.0;
  s = s * r2 - 1.0 / 39916800.0;
  s = s * r2 + 1.0 / 362880.0;
  s = s * r2 - 1.0 / 5040.0;
  s = s * r2 + 1.0 / 120.0;
  s = s * r2 - 1.0 / 6.0;
  s = s * r2 + 1.0;
  return s * r;
}

}  // namespace standin::noise::detail
