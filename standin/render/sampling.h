// Deterministic sample patterns of the preview renderer.
//
// Every random number is a pure function of integers (pixel x, pixel y, sample index, dimension),
// mixed by an integer hash; nothing is drawn from a generator with state, so a pixel comes out the
// same whichever thread renders it and in whatever order.
//
// Sample sets are correlated multi-jittered: N points in [0, 1)², for any N, with exactly one point in each of N horizontal strata and
// one in each of the m columns of an m × n grid (m = ⌊√N⌋, n = ⌈N / m⌉), jittered inside. The
// pattern is chosen by a 32-bit seed; the same seed and N give the same points.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "standin/util/math.h"

namespace standin::render {

// A 32-bit integer hash with full avalanche (every input bit flips each output bit with
// probability close to ½).
constexpr std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A seed from up to four integers; nested so that (a, b) and (b, a) differ.
constexpr std::uint32_t seedOf(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0, std::uint32_t d = 0) {
  return hash32(a + hash32(b + hash32(c + hash32(d + 0x9e3779b9U))));
}

// A number in [0, 1) with 24 random bits, from an index and a seed.
constexpr double uniformOf(std::uint32_t i, std::uint32_t seed) {
  return static_cast<double>(hash32(i ^ hash32(seed)) >> 8) * (1.0 / 16777216.0);
}

// A permutation of 0..count−1 chosen by `seed`; permute(i) for i in 0..count−1 visits every value
// once. count 0 or 1 gives 0.
std::uint32_t permute(std::uint32_t i, std::uint32_t count, std::uint32_t seed);

struct Sample2 {
  double x = 0.0, y = 0.0;  // both in [0, 1)
};

// Point `index` (0..count−1) of the correlated multi-jittered set of `count` points chosen by `seed`.
Sample2 multiJittered(std::uint32_t index, std::uint32_t count, std::uint32_t seed);

// The correlated multi-jittered set of `count` points chosen by `seed`, with the permutations of
// its columns and rows tabulated once (about 2·√count entries): point(i) is multiJittered(i, count,
// seed), bit for bit, for one permutation instead of three. Reset it per set; the tables' memory is
// kept, so one set per thread and use serves every pixel.
class MultiJitteredSet {
 public:
  void reset(std::uint32_t count, std::uint32_t seed);
  // Point `index` (0..count−1) of the set.
  Sample2 point(std::uint32_t index) const {
    if (count_ == 0) return {};
    const std::uint32_t s = permute(index, count_, strataSeed_);
    const std::uint32_t sx = columns_[s % m_];
    const std::uint32_t sy = rows_[s / m_];
    const double jx = static_cast<double>(hash32(s ^ jitterX_) >> 8) * (1.0 / 16777216.0);
    const double jy = static_cast<double>(hash32(s ^ jitterY_) >> 8) * (1.0 / 16777216.0);
    return place(s, sx, sy, jx, jy, m_, n_, count_);
  }

  // The point of stratum s in column sx and row sy of an m × n grid of `count` points, jittered
  // by (jx, jy): the arithmetic multiJittered() and point() share.
  static Sample2 place(std::uint32_t s, std::uint32_t sx, std::uint32_t sy, double jx, double jy, std::uint32_t m,
                       std::uint32_t n, std::uint32_t count) {
    Sample2 r;
    r.x = (static_cast<double>(sx) + (static_cast<double>(sy) + jx) / static_cast<double>(n)) / static_cast<double>(m);
    r.y = (static_cast<double>(s) + jy) / static_cast<double>(count);
    // Rounding can reach 1 exactly in the last stratum; keep the half-open range.
    r.x = r.x < 0x1.fffffffffffffp-1 ? r.x : 0x1.fffffffffffffp-1;
    r.y = r.y < 0x1.fffffffffffffp-1 ? r.y : 0x1.fffffffffffffp-1;
    return r;
  }

 private:
  std::uint32_t count_ = 0, m_ = 1, n_ = 1;
  std::uint32_t strataSeed_ = 0, jitterX_ = 0, jitterY_ = 0;
  std::vector<std::uint32_t> columns_, rows_;
};

// A direction in the hemisphere around the unit vector `n`, cosine-weighted, from a point of [0, 1)².
Vec3 cosineHemisphere(const Vec3& n, Sample2 u);

// A direction uniformly inside the cone of half-angle `cosHalfAngle` (its cosine) around the unit
// vector `axis`, from a point of [0, 1)².
Vec3 uniformCone(const Vec3& axis, double cosHalfAngle, Sample2 u);

// Two unit vectors completing the unit vector `n` to an orthonormal basis.
void orthonormalBasis(const Vec3& n, Vec3& b1, Vec3& b2);

}  // namespace standin::render
