// Fractal plumbing of the noise library (internal header): the per-generator octave tables, the
// per-call context the kinds read, and the octave accumulation shared by the fractal kinds.
//
// Octave i of a kind samples its primitive at  p·frequency_i + offset_i  with seed_i ^ salt, where
// frequency_i = lacunarity^i, offset_i is a seed-derived shift in [0, 1)^3 cells (so the octaves'
// lattices never line up, not even at the origin) and the salt separates kinds and sub-noises.
//
// Octave counts: a count c (clamped to 1..maxOctaves) evaluates n = ceil(c) octaves; the result is
// the value after n − 1 octaves blended toward the value after n octaves by t = c − (n − 1), so a
// fractional count lies between its whole neighbours.
//
// Weights: octave i weighs spectral_i · attenuation^i · filter_i, where spectral_i =
// lacunarity^(−i·exponent) from initFbm, attenuation = 1 − detailAttenuation/2 (0 leaves the
// spectrum as initFbm set it; 1 halves each further octave), and filter_i fades octaves whose
// cells are finer than the sample footprint (see SeededNoise::noise). A few kinds damp their finer
// octaves further to keep their look; their comments say so.
//
// Repetition R > 0: every lattice scale is snapped to a whole number of cells per R units and the
// lattice wraps at that number, so each octave, and so every kind, repeats every R units on every
// axis.
#pragma once

#include <cmath>
#include <cstdint>

#include "standin/noise/lattice.h"
#include "standin/util/math.h"

namespace standin::noise::detail {

inline constexpr int kMaxOctaves = 32;

// The fractal tables of one generator: what initFbm fills, plus the seed-derived octave lattices.
struct Tables {
  int32_t maxOctaves = 8;
  double lacunarity = 2.0;
  double exponent = 0.5;
  double frequency[kMaxOctaves] = {};  // lacunarity^i
  double invFinest = 1.0;              // 1 / frequency[maxOctaves − 1]
  double spectral[kMaxOctaves] = {};   // lacunarity^(−i·exponent)
  uint32_t seed[kMaxOctaves] = {};     // per-octave lattice seed
  Vec3 offset[kMaxOctaves] = {};       // per-octave lattice shift, cells, in [0, 1)^3
};

// Fills the seed-dependent part of `t` (seeds and offsets of every octave).
constexpr void fillOctaveSeeds(Tables& t, uint32_t seed) {
  for (int i = 0; i < kMaxOctaves; ++i) {
    const uint32_t base = hashWords(seed, static_cast<uint32_t>(i), 0x0C7A7E5u);
    t.seed[i] = base;
    t.offset[i] = {unitFromHash(mix32(base ^ 0x1B873593u)), unitFromHash(mix32(base ^ 0xCC9E2D51u)),
                   unitFromHash(mix32(base ^ 0xE6546B64u))};
  }
}

// Fills the spectral part of `t` from checked arguments and ratio = lacunarity^(−exponent), by
// successive products (the same bits on every platform).
constexpr void fillSpectrumRatio(Tables& t, int32_t maxOctaves, double lacunarity, double exponent, double ratio) {
  t.maxOctaves = maxOctaves;
  t.lacunarity = lacunarity;
  t.exponent = exponent;
  double f = 1.0, w = 1.0;
  for (int i = 0; i < kMaxOctaves; ++i) {
    t.frequency[i] = f;
    t.spectral[i] = w;
    f *= lacunarity;
    w *= ratio;
  }
  t.invFinest = 1.0 / t.frequency[maxOctaves - 1];
}

// Fills the spectral part of `t`; arguments are clamped to sound values (1..32 octaves, lacunarity
// 1.01..16, exponent −2..4; non-finite values take the defaults 2 and 0.5).
void fillSpectrum(Tables& t, int32_t maxOctaves, double lacunarity, double exponent);

// One octave's lattice: p -> p·scale + offset, hashed with `seed`, wrapped by `period`.
struct Lattice {
  Vec3 scale;
  Vec3 offset;
  uint32_t seed = 0;
  Period period;

  KORVELIN_NOISE_INLINE Vec3 apply(const Vec3& p) const {
    return {p.x * scale.x + offset.x, p.y * scale.y + offset.y, p.z * scale.z + offset.z};
  }
  KORVELIN_NOISE_INLINE double gradient(const Vec3& p) const { return gradientNoise(apply(p), seed, period); }
  KORVELIN_NOISE_INLINE Vec3 gradient3(const Vec3& p) const { return gradientNoise3(apply(p), seed, period); }
  KORVELIN_NOISE_INLINE double value(const Vec3& p) const { return valueNoise(apply(p), seed, period); }
  KORVELIN_NOISE_INLINE double box(const Vec3& p) const { return boxValue(apply(p), seed, period); }
};

// Sub-noise streams of one kind: each gets its own seeds.
enum Stream : uint32_t { kMain = 0, kWarpA = 1, kWarpB = 2, kDetail = 3 };

// One call's view of a generator, built by the dispatcher.
struct Context {
  const Tables* tables = nullptr;
  uint32_t salt = 0;           // kind-specific seed salt
  int count = 1;               // octaves evaluated, 1..maxOctaves
  double lastFraction = 1.0;   // blend of the last octave, (0, 1]
  double weight[kMaxOctaves];  // per-octave weights (spectral · attenuation · filter); [0, count) set
  double invNorm = 1.0;        // 1 / sqrt(Σ weight² over the count octaves)
  double invNormBefore = 0.0;  // the same over count − 1 octaves, set only when lastFraction < 1
  int32_t repetition = 0;      // 0 = none, else the period in units
  double time = 0.0;           // animation time (seconds; kinds marked animated use it)

  // The lattice of octave i of sub-noise `stream`, with an extra per-axis scale (lattice cells per
  // unit at octave 0). Snapped to whole cells per repetition when repetition is on.
  Lattice octave(int i, uint32_t stream = kMain, Vec3 axisScale = {1.0, 1.0, 1.0}) const;
  // A lattice at an explicit frequency (cells per unit) with the offset and a variant of the seed
  // of octave `slot`; snapped like octave().
  Lattice fixed(double frequency, uint32_t stream, int slot = 0, Vec3 axisScale = {1.0, 1.0, 1.0}) const;
  // Snaps a spatial frequency (radians per unit along an axis) to the repetition, if any.
  double snapAngular(double radiansPerUnit) const;
};

// Blends the value after n − 1 octaves toward the value after n (see the header comment).
inline double blendLast(const Context& c, double before, double after) {
  if (c.lastFraction >= 1.0) return after;
  return (1.0 - c.lastFraction) * before + c.lastFraction * after;
}

// The weighted octave sum Σ w_i·f(lattice_i) normalised by sqrt(Σ w_i²): a value with roughly the
// spread of a single octave, whatever the count. `f(const Lattice&, int i)` gives octave i.
// `axisScale` stretches every octave's lattice per axis.
template <class F>
KORVELIN_NOISE_INLINE double fractalSum(const Context& c, uint32_t stream, Vec3 axisScale, F&& f) {
  double sum = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = sum * c.invNormBefore;
    sum += c.weight[i] * f(c.octave(i, stream, axisScale), i);
  }
  return c.count > 1 ? blendLast(c, before, sum * c.invNorm) : sum * c.invNorm;
}

// The normalised sums after n − 1 and after n octaves, for kinds that combine several sums before
// blending the last octave into their final value.
struct OctaveParts {
  double before, after;
};
template <class F>
KORVELIN_NOISE_INLINE OctaveParts fractalParts(const Context& c, uint32_t stream, Vec3 axisScale, F&& f) {
  double sum = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = sum * c.invNormBefore;
    sum += c.weight[i] * f(c.octave(i, stream, axisScale), i);
  }
  const double after = sum * c.invNorm;
  return {c.count > 1 ? before : after, after};
}

template <class F>
KORVELIN_NOISE_INLINE double fractalSum(const Context& c, uint32_t stream, F&& f) {
  return fractalSum(c, stream, {1.0, 1.0, 1.0}, static_cast<F&&>(f));
}

// Gradient noise at m lattice points (x[j], y[j], z[j]) with their own seeds, none wrapped:
// out[j] is gradientNoise({x[j], y[j], z[j]}, seed[j], {}) bit for bit. Two points at a time go
// through the lanes of gradientNoisePair, an odd last one alone; a pair with a coordinate beyond
// ±1e9 takes the general path.
KORVELIN_NOISE_INLINE void gradientNoiseLanes(const double* x, const double* y, const double* z, const uint32_t* seed,
                                              int m, double* out) {
  int j = 0;
  for (; j + 1 < m; j += 2) {
    bool near = true;
    for (int k = j; k < j + 2; ++k) {
      near = near && std::fabs(x[k]) < 1.0e9 && std::fabs(y[k]) < 1.0e9 && std::fabs(z[k]) < 1.0e9;
    }
    if (near) [[likely]] {
      gradientNoisePair(x + j, y + j, z + j, seed + j, out + j);
    } else {
      out[j] = gradientNoise({x[j], y[j], z[j]}, seed[j], Period{});
      out[j + 1] = gradientNoise({x[j + 1], y[j + 1], z[j + 1]}, seed[j + 1], Period{});
    }
  }
  if (j < m) out[j] = gradientNoise({x[j], y[j], z[j]}, seed[j], Period{});
}

// The lattice coordinates and seeds of octaves 0..count−1 of the plain fBm at p (no repetition),
// written from slot `at` on.
KORVELIN_NOISE_INLINE void fbmLatticePoints(const Context& c, const Vec3& p, uint32_t stream, double* x, double* y,
                                            double* z, uint32_t* seeds, int at) {
  const Tables& t = *c.tables;
  const uint32_t seed = c.salt ^ (stream * 0x9E3779B9u);
  for (int i = 0; i < c.count; ++i) {
    const double f = t.frequency[i];
    const Vec3& o = t.offset[i];
    x[at + i] = p.x * f + o.x;
    y[at + i] = p.y * f + o.y;
    z[at + i] = p.z * f + o.z;
    seeds[at + i] = t.seed[i] ^ seed;
  }
}

// The weighted, normalised octave sum of the plain fBm from its octave values n[0..count−1].
KORVELIN_NOISE_INLINE double fbmSum(const Context& c, const double* n) {
  double sum = 0.0, before = 0.0;
  for (int i = 0; i < c.count; ++i) {
    if (i == c.count - 1) before = sum * c.invNormBefore;
    sum += c.weight[i] * n[i];
  }
  return c.count > 1 ? blendLast(c, before, sum * c.invNorm) : sum * c.invNorm;
}

// The plain gradient fBm, normalised as fractalSum (RMS about 0.27, range about ±1).
// Written out rather than through fractalSum: the hottest loop of the library, kept free of calls.
// The octaves are independent until they meet in the sum, so they are evaluated first, two at a
// time in vector lanes, each into its own slot, and summed afterwards in octave order (the same
// operations in the same order as one loop, so the same bits).
inline double fbmSigned(const Context& c, const Vec3& p, uint32_t stream = kMain) {
  double n[kMaxOctaves];
  if (c.repetition == 0) {
    // Two octaves at a time in the lanes of gradientNoisePair, an odd last one alone; a pair with
    // a coordinate beyond ±1e9 takes the general path.
    const Tables& t = *c.tables;
    const uint32_t seed = c.salt ^ (stream * 0x9E3779B9u);
    int i = 0;
    for (; i + 1 < c.count; i += 2) {
      double x[2], y[2], z[2];
      const uint32_t seeds[2] = {t.seed[i] ^ seed, t.seed[i + 1] ^ seed};
      bool near = true;
      for (int k = 0; k < 2; ++k) {
        const double f = t.frequency[i + k];
        const Vec3& o = t.offset[i + k];
        x[k] = p.x * f + o.x;
        y[k] = p.y * f + o.y;
        z[k] = p.z * f + o.z;
        near = near && std::fabs(x[k]) < 1.0e9 && std::fabs(y[k]) < 1.0e9 && std::fabs(z[k]) < 1.0e9;
      }
      if (near) [[likely]] {
        gradientNoisePair(x, y, z, seeds, n + i);
      } else {
        n[i] = gradientNoise({x[0], y[0], z[0]}, seeds[0], Period{});
        n[i + 1] = gradientNoise({x[1], y[1], z[1]}, seeds[1], Period{});
      }
    }
    if (i < c.count) {
      const double f = t.frequency[i];
      const Vec3 q{p.x * f + t.offset[i].x, p.y * f + t.offset[i].y, p.z * f + t.offset[i].z};
      n[i] = gradientNoise(q, t.seed[i] ^ seed, Period{});
    }
  } else {
    for (int i = 0; i < c.count; ++i) n[i] = c.octave(i, stream).gradient(p);
  }
  return fbmSum(c, n);
}

// fbmSigned at two points, each bit for bit as alone: the octaves of both share the vector lanes,
// so an odd octave count leaves no lane empty (five octaves take five pair evaluations for two
// points instead of six).
inline void fbmSignedTwo(const Context& c, const Vec3& p0, const Vec3& p1, double& out0, double& out1) {
  if (c.repetition != 0) {
    out0 = fbmSigned(c, p0);
    out1 = fbmSigned(c, p1);
    return;
  }
  double x[2 * kMaxOctaves], y[2 * kMaxOctaves], z[2 * kMaxOctaves], n[2 * kMaxOctaves];
  uint32_t seeds[2 * kMaxOctaves];
  fbmLatticePoints(c, p0, kMain, x, y, z, seeds, 0);
  fbmLatticePoints(c, p1, kMain, x, y, z, seeds, c.count);
  gradientNoiseLanes(x, y, z, seeds, 2 * c.count, n);
  out0 = fbmSum(c, n);
  out1 = fbmSum(c, n + c.count);
}

// A smooth vector displacement field: `octaves` whole octaves of gradientNoise3 starting at the
// octave table's frequency scaled by `baseScale`; each component about RMS 0.27.
Vec3 warpField(const Context& c, const Vec3& p, uint32_t stream, int octaves, double baseScale);

constexpr double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
constexpr double smoothstep(double a, double b, double x) {
  const double t = clamp01((x - a) / (b - a));
  return t * t * (3.0 - 2.0 * t);
}
constexpr double absd(double v) { return v < 0.0 ? -v : v; }

// A sine built from the basic operations only (range reduction and a polynomial; error below 1e-7),
// so it is identical on every platform's math library.
double portableSin(double x);

// The repetition snap of one axis scale: whole cells per `repetition` units, the lattice wrapping
// there. Scales past 2^30 cells per period are left alone (no wrap on that axis).
KORVELIN_NOISE_INLINE void snapAxis(double& scale, int32_t& period, int32_t repetition) {
  const double cells = scale * static_cast<double>(repetition);
  if (!(cells < 1073741824.0) || !(cells > -1073741824.0)) return;
  double n = cells < 0.0 ? -cells : cells;
  n = static_cast<double>(static_cast<int64_t>(n + 0.5));
  if (n < 1.0) n = 1.0;
  scale = (scale < 0.0 ? -n : n) / static_cast<double>(repetition);
  period = static_cast<int32_t>(n);
}

KORVELIN_NOISE_INLINE Lattice Context::octave(int i, uint32_t stream, Vec3 axisScale) const {
  Lattice l;
  const double f = tables->frequency[i];
  l.scale = {axisScale.x * f, axisScale.y * f, axisScale.z * f};
  l.offset = tables->offset[i];
  l.seed = tables->seed[i] ^ salt ^ (stream * 0x9E3779B9u);
  if (repetition > 0) {
    snapAxis(l.scale.x, l.period.x, repetition);
    snapAxis(l.scale.y, l.period.y, repetition);
    snapAxis(l.scale.z, l.period.z, repetition);
  }
  return l;
}

inline Lattice Context::fixed(double frequency, uint32_t stream, int slot, Vec3 axisScale) const {
  Lattice l;
  l.scale = {axisScale.x * frequency, axisScale.y * frequency, axisScale.z * frequency};
  l.offset = tables->offset[slot];
  l.seed = tables->seed[slot] ^ salt ^ (stream * 0x9E3779B9u) ^ 0x51ED270Bu;
  if (repetition > 0) {
    snapAxis(l.scale.x, l.period.x, repetition);
    snapAxis(l.scale.y, l.period.y, repetition);
    snapAxis(l.scale.z, l.period.z, repetition);
  }
  return l;
}

}  // namespace standin::noise::detail
