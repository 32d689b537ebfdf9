// Turbulence-derived and domain-warped kinds.
//
// A warp displaces the point by a smooth vector noise (warpField, a couple of octaves of
// three-channel gradient noise, RMS about 0.27 per component) before the pattern is read, which
// bends straight lattice features into swirls, folds and wisps. Displacements are in world units.
#include <cmath>

#include "standin/noise/kinds.h"

namespace standin::noise::detail {

namespace {
constexpr double kMeanAbs = 0.22;  // E|n| of one octave of gradient noise

// Centred octave sum of |n| at q: RMS-normalised turbulence around 0.
double turbulenceSigned(const Context& c, const Vec3& q, uint32_t stream = kMain) {
  return fractalSum(c, stream, [&](const Lattice& l, int) { return absd(l.gradient(q)) - kMeanAbs; });
}
}  // namespace

// 5 Cranal: brain-like folds: rounded gyri, u(2 − u) for u = 1.8|n|, separated by thin dark
// sulci along the zero sheets of a gradient noise read on a warped domain, so the folds meander
// like a labyrinth; a second octave folds the folds, finer octaves add grain. 0..1, mid 0.55.
double cranal(const Context& c, const Vec3& p) {
  const Vec3 q = p + warpField(c, p, kWarpA, 2, 0.5) * 0.7;
  double v = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = v;
    const double n = c.octave(i, kMain, {3.6, 3.6, 3.6}).gradient(q);
    const double a = c.weight[i] / c.weight[0];
    if (i < 2) {
      double u = 1.8 * absd(n);
      u = u < 1.0 ? u : 1.0;
      v += (i == 0 ? 1.0 : 0.25 * a) * (u * (2.0 - u) - 0.6);
    } else {
      v += 0.1 * a * n;
    }
  }
  v = c.count > 1 ? blendLast(c, before, v) : v;
  return 0.58 + 0.82 * v;
}

// 7 Displaced Turbulence: turbulence read at a point displaced by vector fBm: swirled billows.
// 0..1, mid about 0.35.
double displacedTurbulence(const Context& c, const Vec3& p) {
  const Vec3 q = p + warpField(c, p, kWarpA, 3, 0.7) * 0.9;
  return 0.38 + 1.11 * turbulenceSigned(c, q);
}

// 23 Wavy Turbulence: marble: a sine along a seeded axis, its phase pushed by turbulence whose
// finer octaves are damped further (0.6 per octave) so the veins stay smooth. 0..1, mid 0.5 (the
// absolute flag gives |sine|: thin dark veins).
double wavyTurbulence(const Context& c, const Vec3& p) {
  const uint32_t h = mix32(c.tables->seed[0] ^ c.salt);
  // A seeded direction, kept away from the poles so the waves never degenerate.
  const double azimuth = 2.0 * kPi * unitFromHash(h);
  const double elevation = 0.9 * (unitFromHash(mix32(h ^ 0x2F0D1A3Bu)) - 0.5);
  const double ce = portableSin(elevation + 0.5 * kPi);
  const Vec3 axis{ce * portableSin(azimuth + 0.5 * kPi), portableSin(elevation), ce * portableSin(azimuth)};
  constexpr double kWaves = 2.0 * kPi * 0.8;  // radians per unit along the axis
  const double kx = c.snapAngular(kWaves * axis.x), ky = c.snapAngular(kWaves * axis.y),
               kz = c.snapAngular(kWaves * axis.z);
  double turb = 0.0, norm = 0.0, before = 0.0, soften = 1.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = norm > 0.0 ? turb / norm : 0.0;
    const double w = c.weight[i] * soften;
    turb += w * absd(c.octave(i).gradient(p));
    norm += w;
    soften *= 0.6;
  }
  turb = c.count > 1 ? blendLast(c, before, turb / norm) : turb / norm;
  return 0.5 + 0.5 * portableSin(kx * p.x + ky * p.y + kz * p.z + 7.0 * turb);
}

// 31 Fire: rising flame tongues: ridged turbulence stretched upward (y), read on a lightly warped
// domain that rises with time at 0.8 units per second; finer octaves rise faster still, so the
// tongues flicker as they climb. 0..1, mostly dark with bright tongues.
double fire(const Context& c, const Vec3& p) {
  constexpr double kRise = 0.8;  // units per second
  const Vec3 q{p.x, p.y - c.time * kRise, p.z};
  const Vec3 w = warpField(c, q, kWarpA, 2, 0.8) * 0.35;
  double sum = 0.0, norm = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1 && c.lastFraction < 1.0) before = sum / norm;
    const double flicker = c.time * kRise * 0.35 * i;
    const Lattice l = c.octave(i, kMain, {1.3, 0.45, 1.3});
    double t = 1.0 - 2.2 * absd(l.gradient({q.x + w.x, q.y - flicker + w.y, q.z + w.z}));
    t = t > 0.0 ? t : 0.0;
    sum += c.weight[i] * t * t;
    norm += c.weight[i];
  }
  const double v = c.count > 1 ? blendLast(c, before, sum / norm) : sum / norm;
  return v * 1.35 - 0.05;
}

// 32 Electric: sparse thin arcs: a high power of inverted |fBm| on a warped domain, with a faint
// glow around each arc; finer octaves are damped further (0.55 per octave) so arcs stay unbroken.
// The warp drifts with time. 0..1, mostly 0.
double electric(const Context& c, const Vec3& p) {
  const Vec3 q = p + warpField(c, {p.x, p.y + c.time * 0.6, p.z - c.time * 0.3}, kWarpA, 2, 0.8) * 0.7;
  double s = 0.0, norm = 0.0, before = 0.0, soften = 1.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1 && i > 0) before = s / std::sqrt(norm);
    const double w = c.weight[i] * soften;
    s += w * c.octave(i).gradient(q);
    norm += w * w;
    soften *= 0.55;
  }
  s = c.count > 1 ? blendLast(c, before, s / std::sqrt(norm)) : s / std::sqrt(norm);
  double t = 1.0 - 7.0 * absd(s);
  t = t > 0.0 ? t : 0.0;
  const double t2 = t * t, t4 = t2 * t2;
  return 0.8 * t4 * t4 + 0.2 * t2 * t;
}

// 33 Gaseous: soft wispy smoke: fBm read through two nested warps by vector noise, its finer
// octaves damped further (0.7 per octave) so the wisps stay soft; the inner warp drifts with time.
// 0..1, mid 0.5.
double gaseous(const Context& c, const Vec3& p) {
  const Vec3 q = warpField(c, {p.x, p.y - c.time * 0.15, p.z}, kWarpA, 1, 0.6);
  const Vec3 r = warpField(c, p + q * 1.6, kWarpB, 2, 0.6);
  const Vec3 s = p + r * 1.6;
  double sum = 0.0, norm = 0.0, before = 0.0, soften = 1.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1 && i > 0) before = sum / std::sqrt(norm);
    const double w = c.weight[i] * soften;
    sum += w * c.octave(i).gradient(s);
    norm += w * w;
    soften *= 0.7;
  }
  const double v = c.count > 1 ? blendLast(c, before, sum / std::sqrt(norm)) : sum / std::sqrt(norm);
  return 0.5 + 0.7 * v;
}

}  // namespace standin::noise::detail
