// Lattice primitives of the noise library (internal header): hashing, gradient, value and box noise.
//
// Every primitive works in lattice units: the caller has already scaled and offset the point for its
// octave (see Lattice in fractal.h). A lattice vertex (X, Y, Z) is identified by its int32 coordinates,
// taken modulo 2^32 when the point lies beyond ±2^31 cells, and hashed together with a 32-bit seed:
//
//   h = mix((X·Px) ^ (Y·Py) ^ (Z·Pz) ^ seed)
//
// with large odd multipliers, so every bit of every coordinate reaches the top bits of h and nothing
// repeats before 2^32 cells (no 256-entry permutation). Gradients take the top four bits of one more
// multiply (mixCorner); values and cell features take a full finaliser (mix32).
// A Period wraps the lattice coordinates (the repetition of the pattern): wrapping happens before the
// hash, so vertex X and X + period share their hash exactly.
//
// Everything here is float64 with the four basic operations and comparisons only: results are
// bit-identical on every build and platform (the project builds with -ffp-contract=off).
#pragma once

#include <cmath>
#include <cstdint>

#include "standin/util/math.h"

namespace standin::noise::detail {

// Forces inlining of the hot primitives into each kind's octave loop (the call overhead would
// otherwise rival the work).
#define KORVELIN_NOISE_INLINE inline __attribute__((always_inline))

inline constexpr uint32_t kPrimeX = 0x9E3779B1u;
inline constexpr uint32_t kPrimeY = 0x85EBCA77u;
inline constexpr uint32_t kPrimeZ = 0xC2B2AE3Du;

// Lattice periods per axis in cells; 0 on an axis means no wrap.
struct Period {
  int32_t x = 0, y = 0, z = 0;
  constexpr bool any() const { return (x | y | z) != 0; }
};

// A strong 32-bit finaliser (every input bit reaches every output bit).
constexpr uint32_t mix32(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

// The cheaper corner mix for gradient selection: only the top bits are used, and the top bits of a
// product by a large odd constant depend on every bit of the input.
constexpr uint32_t mixCorner(uint32_t v) { return v * 0x27D4EB2Fu; }

// A hash of an arbitrary list of words, for deriving seeds (not used per sample).
constexpr uint32_t hashWords(uint32_t a, uint32_t b, uint32_t c = 0u) {
  return mix32(mix32(mix32(a ^ 0x3C6EF372u) + b) ^ (c * 0x9E3779B9u));
}

// Unit-interval doubles from hash bits: [0, 1) with `bits` bits of resolution.
constexpr double unitFromBits(uint32_t bits, int count) {
  return static_cast<double>(bits) * (1.0 / static_cast<double>(1u << count));
}
constexpr double unitFromHash(uint32_t h) { return static_cast<double>(h >> 8) * (1.0 / 16777216.0); }

// Splits a lattice coordinate into its cell (floor, modulo 2^32) and the fraction in [0, 1).
// Non-finite input gives cell 0, fraction 0.
void splitWide(double x, int32_t& cell, double& frac);
KORVELIN_NOISE_INLINE void split(double x, int32_t& cell, double& frac) {
  if (std::fabs(x) < 1.0e9) [[likely]] {
    // Truncation rounds negative non-integers up: step those down by one. Written without a
    // branch: the sign of a coordinate is as good as random, and a mispredicted jump per axis and
    // octave would cost more than the octave's arithmetic.
    const auto t = static_cast<int32_t>(x);
    cell = t - static_cast<int32_t>(x < static_cast<double>(t));
    frac = x - static_cast<double>(cell);
  } else {
    splitWide(x, cell, frac);
  }
}

// The primed coordinates of the two vertices around `cell` on one axis, wrapped by `period`.
inline void primeAxis(int32_t cell, int32_t period, uint32_t prime, uint32_t& c0, uint32_t& c1) {
  if (period > 0) {
    int32_t a = cell % period;
    if (a < 0) a += period;
    const int32_t b = a + 1 == period ? 0 : a + 1;
    c0 = static_cast<uint32_t>(a) * prime;
    c1 = static_cast<uint32_t>(b) * prime;
  } else {
    c0 = static_cast<uint32_t>(cell) * prime;
    c1 = c0 + prime;
  }
}

// The primed coordinate of cell + offset on one axis (offset small), wrapped by `period`.
inline uint32_t primeCell(int32_t cell, int32_t offset, int32_t period, uint32_t prime) {
  if (period > 0) {
    int32_t a = static_cast<int32_t>((static_cast<int64_t>(cell) + offset) % period);
    if (a < 0) a += period;
    return static_cast<uint32_t>(a) * prime;
  }
  // Unsigned: the cell coordinate wraps modulo 2^32 like the lattice itself.
  return (static_cast<uint32_t>(cell) + static_cast<uint32_t>(offset)) * prime;
}

// Quintic fade 6t^5 - 15t^4 + 10t^3: C2-continuous interpolation weights.
constexpr double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
constexpr double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The 16 gradients of improved gradient noise: the 12 cube edge directions, 4 of them repeated so
// that 4 hash bits select one without bias toward an axis. Padded to 32 bytes per entry.
struct Gradient {
  double x, y, z, pad;
};
inline constexpr Gradient kGradients[16] = {{1, 1, 0, 0}, {-1, 1, 0, 0}, {1, -1, 0, 0}, {-1, -1, 0, 0},
                                            {1, 0, 1, 0}, {-1, 0, 1, 0}, {1, 0, -1, 0}, {-1, 0, -1, 0},
                                            {0, 1, 1, 0}, {0, -1, 1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0},
                                            {1, 1, 0, 0}, {-1, 1, 0, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}};

KORVELIN_NOISE_INLINE double gradDot(uint32_t index, double x, double y, double z) {
  const Gradient& g = kGradients[index];
  return g.x * x + g.y * y + g.z * z;
}

// The eight corner hashes of the cell around a point, and the point's fractions within it.
struct CellCorners {
  uint32_t h[8];  // index bit 0: x + 1, bit 1: y + 1, bit 2: z + 1
  double fx, fy, fz;
};

KORVELIN_NOISE_INLINE void cellCorners(const Vec3& p, uint32_t seed, const Period& period, CellCorners& c) {
  int32_t ix, iy, iz;
  split(p.x, ix, c.fx);
  split(p.y, iy, c.fy);
  split(p.z, iz, c.fz);
  uint32_t x0, x1, y0, y1, z0, z1;
  if (period.any()) {
    primeAxis(ix, period.x, kPrimeX, x0, x1);
    primeAxis(iy, period.y, kPrimeY, y0, y1);
    primeAxis(iz, period.z, kPrimeZ, z0, z1);
  } else {
    x0 = static_cast<uint32_t>(ix) * kPrimeX;
    x1 = x0 + kPrimeX;
    y0 = static_cast<uint32_t>(iy) * kPrimeY;
    y1 = y0 + kPrimeY;
    z0 = static_cast<uint32_t>(iz) * kPrimeZ;
    z1 = z0 + kPrimeZ;
  }
  const uint32_t s0 = seed ^ z0, s1 = seed ^ z1;
  c.h[0] = s0 ^ y0 ^ x0;
  c.h[1] = s0 ^ y0 ^ x1;
  c.h[2] = s0 ^ y1 ^ x0;
  c.h[3] = s0 ^ y1 ^ x1;
  c.h[4] = s1 ^ y0 ^ x0;
  c.h[5] = s1 ^ y0 ^ x1;
  c.h[6] = s1 ^ y1 ^ x0;
  c.h[7] = s1 ^ y1 ^ x1;
}

// Improved gradient noise (quintic fade, 12 edge gradients). Range about [-1, 1], 0 at every lattice
// vertex, mean 0, RMS 0.27, E|n| 0.22 (before any normalisation).
KORVELIN_NOISE_INLINE double gradientNoise(const Vec3& p, uint32_t seed, const Period& period) {
  CellCorners c;
  cellCorners(p, seed, period, c);
  const double fx = c.fx, fy = c.fy, fz = c.fz;
  const double gx = fx - 1.0, gy = fy - 1.0, gz = fz - 1.0;
  const double n000 = gradDot(mixCorner(c.h[0]) >> 28, fx, fy, fz);
  const double n100 = gradDot(mixCorner(c.h[1]) >> 28, gx, fy, fz);
  const double n010 = gradDot(mixCorner(c.h[2]) >> 28, fx, gy, fz);
  const double n110 = gradDot(mixCorner(c.h[3]) >> 28, gx, gy, fz);
  const double n001 = gradDot(mixCorner(c.h[4]) >> 28, fx, fy, gz);
  const double n101 = gradDot(mixCorner(c.h[5]) >> 28, gx, fy, gz);
  const double n011 = gradDot(mixCorner(c.h[6]) >> 28, fx, gy, gz);
  const double n111 = gradDot(mixCorner(c.h[7]) >> 28, gx, gy, gz);
  const double u = fade(fx), v = fade(fy), w = fade(fz);
  const double x00 = lerp(n000, n100, u), x10 = lerp(n010, n110, u);
  const double x01 = lerp(n001, n101, u), x11 = lerp(n011, n111, u);
  return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

// Gradient noise at a pair of points with their own seeds, without wrapping: out[k] is
// gradientNoise({x[k], y[k], z[k]}, seed[k], {}) bit for bit. The two lanes travel in the
// compiler's generic two-double vectors (SSE2 on x86-64, NEON on arm64), every lane doing the
// same operations in the same order as the scalar code; only the hashing stays scalar. The caller
// has checked that every coordinate lies within ±1e9 (split()'s fast range).
typedef double Double2 __attribute__((vector_size(16)));

KORVELIN_NOISE_INLINE void gradientNoisePair(const double* x, const double* y, const double* z, const uint32_t* seed,
                                             double* out) {
  int32_t ix[2], iy[2], iz[2];
  for (int k = 0; k < 2; ++k) {
    int32_t t = static_cast<int32_t>(x[k]);
    ix[k] = t - static_cast<int32_t>(x[k] < static_cast<double>(t));
    t = static_cast<int32_t>(y[k]);
    iy[k] = t - static_cast<int32_t>(y[k] < static_cast<double>(t));
    t = static_cast<int32_t>(z[k]);
    iz[k] = t - static_cast<int32_t>(z[k] < static_cast<double>(t));
  }
  const Double2 fx = Double2{x[0], x[1]} - Double2{static_cast<double>(ix[0]), static_cast<double>(ix[1])};
  const Double2 fy = Double2{y[0], y[1]} - Double2{static_cast<double>(iy[0]), static_cast<double>(iy[1])};
  const Double2 fz = Double2{z[0], z[1]} - Double2{static_cast<double>(iz[0]), static_cast<double>(iz[1])};
  const Double2 one = {1.0, 1.0};
  const Double2 gx = fx - one, gy = fy - one, gz = fz - one;
  uint32_t h[8][2];
  for (int k = 0; k < 2; ++k) {
    const uint32_t x0 = static_cast<uint32_t>(ix[k]) * kPrimeX, x1 = x0 + kPrimeX;
    const uint32_t y0 = static_cast<uint32_t>(iy[k]) * kPrimeY, y1 = y0 + kPrimeY;
    const uint32_t z0 = static_cast<uint32_t>(iz[k]) * kPrimeZ, z1 = z0 + kPrimeZ;
    const uint32_t s0 = seed[k] ^ z0, s1 = seed[k] ^ z1;
    h[0][k] = mixCorner(s0 ^ y0 ^ x0) >> 28;
    h[1][k] = mixCorner(s0 ^ y0 ^ x1) >> 28;
    h[2][k] = mixCorner(s0 ^ y1 ^ x0) >> 28;
    h[3][k] = mixCorner(s0 ^ y1 ^ x1) >> 28;
    h[4][k] = mixCorner(s1 ^ y0 ^ x0) >> 28;
    h[5][k] = mixCorner(s1 ^ y0 ^ x1) >> 28;
    h[6][k] = mixCorner(s1 ^ y1 ^ x0) >> 28;
    h[7][k] = mixCorner(s1 ^ y1 ^ x1) >> 28;
  }
  // gradDot, lane by lane: (g.x·px + g.y·py) + g.z·pz.
  const auto dot = [&](int c, const Double2& px, const Double2& py, const Double2& pz) {
    const Gradient& a = kGradients[h[c][0]];
    const Gradient& b = kGradients[h[c][1]];
    return (Double2{a.x, b.x} * px + Double2{a.y, b.y} * py) + Double2{a.z, b.z} * pz;
  };
  const Double2 n000 = dot(0, fx, fy, fz), n100 = dot(1, gx, fy, fz);
  const Double2 n010 = dot(2, fx, gy, fz), n110 = dot(3, gx, gy, fz);
  const Double2 n001 = dot(4, fx, fy, gz), n101 = dot(5, gx, fy, gz);
  const Double2 n011 = dot(6, fx, gy, gz), n111 = dot(7, gx, gy, gz);
  // fade(t) = t·t·t·(t·(t·6 − 15) + 10) and lerp(a, b, t) = a + (b − a)·t, as in the scalar code.
  const Double2 six = {6.0, 6.0}, fifteen = {15.0, 15.0}, ten = {10.0, 10.0};
  const auto fade2 = [&](const Double2& t) { return t * t * t * (t * (t * six - fifteen) + ten); };
  const auto lerp2 = [](const Double2& a, const Double2& b, const Double2& t) { return a + (b - a) * t; };
  const Double2 u = fade2(fx), v = fade2(fy), w = fade2(fz);
  const Double2 x00 = lerp2(n000, n100, u), x10 = lerp2(n010, n110, u);
  const Double2 x01 = lerp2(n001, n101, u), x11 = lerp2(n011, n111, u);
  const Double2 r = lerp2(lerp2(x00, x10, v), lerp2(x01, x11, v), w);
  out[0] = r[0];
  out[1] = r[1];
}

// Three independent gradient noises from one lattice walk (a displacement field): the gradients
// come from hash bits 28..31, 24..27 and 20..23. Each component ranges like gradientNoise.
KORVELIN_NOISE_INLINE Vec3 gradientNoise3(const Vec3& p, uint32_t seed, const Period& period) {
  CellCorners c;
  cellCorners(p, seed, period, c);
  const double fx = c.fx, fy = c.fy, fz = c.fz;
  const double u = fade(fx), v = fade(fy), w = fade(fz);
  double out[3];
  uint32_t h[8];
  for (int k = 0; k < 8; ++k) h[k] = mixCorner(c.h[k]);
  for (int axis = 0; axis < 3; ++axis) {
    const int shift = 28 - 4 * axis;
    const double gx = fx - 1.0, gy = fy - 1.0, gz = fz - 1.0;
    const double n000 = gradDot((h[0] >> shift) & 15u, fx, fy, fz);
    const double n100 = gradDot((h[1] >> shift) & 15u, gx, fy, fz);
    const double n010 = gradDot((h[2] >> shift) & 15u, fx, gy, fz);
    const double n110 = gradDot((h[3] >> shift) & 15u, gx, gy, fz);
    const double n001 = gradDot((h[4] >> shift) & 15u, fx, fy, gz);
    const double n101 = gradDot((h[5] >> shift) & 15u, gx, fy, gz);
    const double n011 = gradDot((h[6] >> shift) & 15u, fx, gy, gz);
    const double n111 = gradDot((h[7] >> shift) & 15u, gx, gy, gz);
    const double x00 = lerp(n000, n100, u), x10 = lerp(n010, n110, u);
    const double x01 = lerp(n001, n101, u), x11 = lerp(n011, n111, u);
    out[axis] = lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
  }
  return {out[0], out[1], out[2]};
}

// Signed vertex value in [-1, 1) from a corner hash.
KORVELIN_NOISE_INLINE double vertexValue(uint32_t h) {
  return static_cast<double>(static_cast<int32_t>(mix32(h))) * (1.0 / 2147483648.0);
}

// Value noise: hashed vertex values in [-1, 1) blended with the quintic fade. Range [-1, 1), mean 0,
// RMS 0.40.
KORVELIN_NOISE_INLINE double valueNoise(const Vec3& p, uint32_t seed, const Period& period) {
  CellCorners c;
  cellCorners(p, seed, period, c);
  const double u = fade(c.fx), v = fade(c.fy), w = fade(c.fz);
  const double x00 = lerp(vertexValue(c.h[0]), vertexValue(c.h[1]), u);
  const double x10 = lerp(vertexValue(c.h[2]), vertexValue(c.h[3]), u);
  const double x01 = lerp(vertexValue(c.h[4]), vertexValue(c.h[5]), u);
  const double x11 = lerp(vertexValue(c.h[6]), vertexValue(c.h[7]), u);
  return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

// The hash of the unit cell that contains p (wrapped by `period`).
KORVELIN_NOISE_INLINE uint32_t cellHash(const Vec3& p, uint32_t seed, const Period& period) {
  int32_t ix, iy, iz;
  double fx, fy, fz;
  split(p.x, ix, fx);
  split(p.y, iy, fy);
  split(p.z, iz, fz);
  return mix32(seed ^ primeCell(ix, 0, period.x, kPrimeX) ^ primeCell(iy, 0, period.y, kPrimeY) ^
               primeCell(iz, 0, period.z, kPrimeZ));
}

// One value per unit cell, un-interpolated: [-1, 1), constant inside each cell.
KORVELIN_NOISE_INLINE double boxValue(const Vec3& p, uint32_t seed, const Period& period) {
  return static_cast<double>(static_cast<int32_t>(cellHash(p, seed, period))) * (1.0 / 2147483648.0);
}

}  // namespace standin::noise::detail
