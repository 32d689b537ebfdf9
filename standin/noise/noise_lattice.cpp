// Lattice and gradient kinds: sums of gradient, value and box noise and simple shapings of them.
//
// Signed sums come from fractalSum (RMS-normalised, about RMS 0.27 for gradient noise) and are
// mapped around 0.5 with a gain chosen so that about 99.9% of values fall inside [0, 1] before the
// dispatcher's clamp. Positive shapings (|n|, sqrt|n|) are centred by their mean per octave before
// summing, so the spread does not shrink as octaves are added.
#include <cmath>

#include "standin/noise/kinds.h"

namespace standin::noise::detail {

namespace {
// Means of the per-octave shapings of gradient noise, measured over many points.
constexpr double kMeanAbs = 0.22;       // E|n|
constexpr double kMeanSqrtAbs = 0.434;  // E sqrt|n|
}  // namespace

// 1 Box Noise: octaves of un-interpolated lattice values, stacked blocks. 0..1, mid 0.5.
double boxNoise(const Context& c, const Vec3& p) {
  return 0.5 + 0.33 * fractalSum(c, kMain, [&](const Lattice& l, int) { return l.box(p); });
}

// 2 Blistered Turbulence: Σ sqrt|n|: puffy domes with hairline creases. 0..1, mid 0.5.
double blisteredTurbulence(const Context& c, const Vec3& p) {
  const double s =
      fractalSum(c, kMain, [&](const Lattice& l, int) { return std::sqrt(absd(l.gradient(p))) - kMeanSqrtAbs; });
  return 0.5 + 0.99 * s;
}

// 4 Cell Noise: one uniform value per unit cell of the input point (octaves not used). 0..1.
double cellNoise(const Context& c, const Vec3& p) {
  Lattice l = c.fixed(1.0, kMain);
  l.offset = {};
  return unitFromHash(cellHash(l.apply(p), l.seed, l.period));
}

// 8 fBm: fractal sum of gradient noise, soft clouds. 0..1, mid 0.5, about ±0.2.
double fbm(const Context& c, const Vec3& p) { return 0.5 + 0.68 * fbmSigned(c, p); }

// 10 Luka: fBm through a narrow smoothstep (islands near 0.9 in a sea near 0.1), plus fine
// detail. 0..1, mid 0.5.
double luka(const Context& c, const Vec3& p) {
  const OctaveParts base =
      fractalParts(c, kMain, {1.0, 1.0, 1.0}, [&](const Lattice& l, int) { return l.gradient(p); });
  const OctaveParts detail =
      fractalParts(c, kDetail, {4.0, 4.0, 4.0}, [&](const Lattice& l, int) { return l.gradient(p); });
  auto shape = [](double s, double d) { return 0.5 + 0.76 * (0.8 * smoothstep(-0.05, 0.05, s) + 0.35 * d - 0.4); };
  return blendLast(c, shape(base.before, detail.before), shape(base.after, detail.after));
}

// 11 Mod Noise: the fractional part of 3·fBm: contour bands that jump from 1 back to 0. 0..1.
double modNoise(const Context& c, const Vec3& p) {
  const double v = 3.0 * (0.5 + 0.68 * fbmSigned(c, p));
  return v - std::floor(v);
}

// 12 Naki: fBm on a domain stretched along the horizontal axes (strata stacked along y) and
// lightly warped: strata and streaks. 0..1, mid 0.5.
double naki(const Context& c, const Vec3& p) {
  const Vec3 q = p + warpField(c, p, kWarpA, 2, 0.5) * 0.35;
  const double s = fractalSum(c, kMain, {0.25, 2.5, 0.25}, [&](const Lattice& l, int) { return l.gradient(q); });
  return 0.5 + 0.68 * s;
}

// 13 Noise: fBm of value noise, classic smooth blobs. 0..1, mid 0.5.
double valueFbm(const Context& c, const Vec3& p) {
  return 0.5 + 0.47 * fractalSum(c, kMain, [&](const Lattice& l, int) { return l.value(p); });
}

// 19 Sema: thin veins along the zero sheets of each octave, (1 − 4|n|)^12, combined as light
// (screen): the first octave's veins reach 1, finer ones less. 0..1, mostly near 0.
double sema(const Context& c, const Vec3& p) {
  double dark = 1.0, before = 0.0;
  const double w0 = c.weight[0];
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = 1.0 - dark;
    double v = 1.0 - 4.0 * absd(c.octave(i).gradient(p));
    v = v > 0.0 ? v : 0.0;
    const double v2 = v * v, v4 = v2 * v2;
    const double a = c.weight[i] < w0 ? c.weight[i] / w0 : 1.0;
    dark *= 1.0 - a * v4 * v4 * v4;
  }
  return c.count > 1 ? blendLast(c, before, 1.0 - dark) : 1.0 - dark;
}

// 20 Stupl: granite: a soft fBm base sprinkled with high-frequency value-noise grains, dark and
// light. 0..1, mid 0.5.
double stupl(const Context& c, const Vec3& p) {
  const OctaveParts base =
      fractalParts(c, kMain, {1.0, 1.0, 1.0}, [&](const Lattice& l, int) { return l.gradient(p); });
  const OctaveParts grain =
      fractalParts(c, kDetail, {9.0, 9.0, 9.0}, [&](const Lattice& l, int) { return l.value(p); });
  // Grains: the tails of the high-frequency noise, as dark and light specks.
  auto shape = [](double b, double g) {
    const double specks = smoothstep(0.18, 0.42, g) - smoothstep(0.18, 0.42, -g);
    return 0.5 + 0.66 * (0.6 * b + 0.35 * specks);
  };
  return blendLast(c, shape(base.before, grain.before), shape(base.after, grain.after));
}

// 21 Turbulence: Σ |n|: billows with creases at 0. 0..1, mid about 0.35.
double turbulenceKind(const Context& c, const Vec3& p) {
  const double s = fractalSum(c, kMain, [&](const Lattice& l, int) { return absd(l.gradient(p)) - kMeanAbs; });
  return 0.38 + 1.14 * s;
}

}  // namespace standin::noise::detail
