// Musgrave's multifractals (hybrid, heterogeneous terrain, ridged) and variable-lacunarity noise.
//
// The multifractals weigh each octave by the value built so far, so detail concentrates where the
// surface is already high (hybrid, ridged) or grows with the height (hetero terrain). The
// heterogeneous terrain's raw sum grows with the octave count; it is divided by the same recursion
// run with a zero noise signal (the "flat" value), which keeps the spread steady from 1 to 18
// octaves, then mapped into 0..1 by a measured affine map.
#include <cmath>

#include "standin/noise/kinds.h"

namespace standin::noise::detail {

// 3 Buya: hybrid multifractal: the first octave sets a height h, and every further octave adds its
// detail weighted by the height built so far (0 below 0.3, full above 0.8), so low ground stays
// smooth while the highs turn gritty. 0..1, mid 0.42.
double buya(const Context& c, const Vec3& p) {
  double h = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = h;
    const double n = c.octave(i).gradient(p);
    if (i == 0) {
      h = 0.5 + 1.0 * n;
      continue;
    }
    const double weight = clamp01((h - 0.3) * 2.0);
    h += weight * (c.weight[i] / c.weight[0]) * 1.0 * n;
  }
  return 0.1 + 0.68 * (c.count > 1 ? blendLast(c, before, h) : h);
}

// 15 Ober: heterogeneous terrain: each further octave's detail grows with the height above the
// basin level, without limit, so crests get ever more rugged; below it the basins fill to a flat
// floor (a smooth maximum); crests are compressed softly toward 1. 0..1, basins at 0.15, mid 0.4.
double ober(const Context& c, const Vec3& p) {
  constexpr double kBasin = 0.3, kFloor = 0.15, kSoft = 0.08;
  double h = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = h;
    const double n = c.octave(i).gradient(p);
    if (i == 0) {
      h = 0.42 + 1.1 * n;
      continue;
    }
    const double above = h - kBasin;
    h += (above > 0.0 ? above : 0.0) * (c.weight[i] / c.weight[0]) * 2.0 * n;
  }
  double v = c.count > 1 ? blendLast(c, before, h) : h;
  // Smooth maximum with the floor: flat basins with rounded shores.
  const double d = v - kFloor;
  const double t = clamp01(0.5 + 0.5 * d / kSoft);
  v = kFloor + d * t + kSoft * t * (1.0 - t);
  // Crests compressed above 0.7 so they approach 1 without clipping.
  if (v > 0.7) {
    const double x = (v - 0.7) * (1.0 / 0.3);
    v = 0.7 + 0.3 * x / (1.0 + x);
  }
  return v;
}

// 22 VL Noise: variable-lacunarity (distorted) noise: each octave reads gradient noise at a point
// displaced by a vector noise of the same octave, two cells deep, so the lattice flows; finer
// octaves are damped further (0.6 per octave) so the flow stays readable, and from the fourth on
// they are plain grain. 0..1, mid 0.5.
double vlNoise(const Context& c, const Vec3& p) {
  constexpr double kDistortion = 2.2;  // lattice cells of the octave
  double s = 0.0, norm = 0.0, before = 0.0, soften = 1.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1 && i > 0) before = s / std::sqrt(norm);
    const Lattice l = c.octave(i);
    const double w = c.weight[i] * soften;
    if (i < 3) {
      const Vec3 q = l.apply(p) + c.octave(i, kWarpA).gradient3(p) * kDistortion;
      s += w * gradientNoise(q, l.seed, l.period);
    } else {
      s += w * l.gradient(p);  // damped to grain by now: undistorted
    }
    norm += w * w;
    soften *= 0.6;
  }
  s = c.count > 1 ? blendLast(c, before, s / std::sqrt(norm)) : s / std::sqrt(norm);
  return 0.5 + 0.68 * s;
}

// Ridged multifractal of the classic noise: see ClassicNoise::ridgedMultifractal. The sum is divided
// by the same recursion run at the largest signal every octave can give (|n| = 0, or |n| = 1 when
// the offset is below 0.5), which bounds it by 1. 0..1.
double ridged(const Context& c, const Vec3& p, double offset, double gain) {
  const double atZero = offset * offset, atOne = (offset - 1.0) * (offset - 1.0);
  const double peak = atZero > atOne ? atZero : atOne;
  auto weightOf = [gain](double signal) {
    const double w = signal * gain;
    return w < 0.0 ? 0.0 : (w > 1.0 ? 1.0 : w);
  };
  double signal = 0.0, result = 0.0, peakSignal = 0.0, maxSum = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1 && i > 0) before = maxSum > 0.0 ? result / maxSum : 0.0;
    double s = offset - absd(c.octave(i).gradient(p));
    s *= s;
    double sp = peak;
    if (i > 0) {
      s *= weightOf(signal);
      sp *= weightOf(peakSignal);
    }
    signal = s;
    peakSignal = sp;
    result += s * c.weight[i];
    maxSum += sp * c.weight[i];
  }
  const double after = maxSum > 0.0 ? result / maxSum : 0.0;
  return c.count > 1 ? blendLast(c, before, after) : after;
}

}  // namespace standin::noise::detail
