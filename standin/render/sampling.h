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

namespace detail {

// The smallest all-ones mask covering v.
constexpr std::uint32_t maskCovering(std::uint32_t v) {
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v;
}

// The cycle walk of permute() before its final rotation: i (0..count−1) to a value in
// 0..count−1, with w = maskCovering(count − 1) and p the seed. Every step is a bijection of the
// bits under the mask (xor with a constant, multiplication by an odd number, xor with a right shift
// of the masked bits), so one round permutes 0..w; walking the cycle until the value falls below
// count restricts it to 0..count−1.
inline std::uint32_t permuteWalk(std::uint32_t i, std::uint32_t count, std::uint32_t w, std::uint32_t p) {
  do {
    i ^= p;
    i *= 0xe170893dU;
    i ^= p >> 16;
    i ^= (i & w) >> 4;
    i ^= p >> 8;
    i *= 0x0929eb3fU;
    i ^= p >> 23;
    i ^= (i & w) >> 1;
    i *= 1U | p >> 27;
    i *= 0x6935fa69U;
    i ^= (i & w) >> 11;
    i *= 0x74dcb303U;
    i ^= (i & w) >> 2;
    i *= 0x9e501cc3U;
    i ^= (i & w) >> 2;
    i *= 0xc860a3dfU;
    i &= w;
    i ^= i >> 5;
  } while (i >= count);
  return i;
}

// Division and remainder by a divisor fixed in advance, each through multiplications instead of a
// division instruction; exact for every 32-bit dividend and divisor (d ≥ 1).
class FixedDivisor {
 public:
  FixedDivisor() = default;
  explicit FixedDivisor(std::uint32_t d) : magic_(~std::uint64_t{0} / d + 1), d_(d) {}
  // (The magic of 1 wraps to 0: its quotients are the dividends themselves.)
  std::uint32_t quotient(std::uint32_t n) const { return d_ == 1 ? n : static_cast<std::uint32_t>(high(magic_, n)); }
  std::uint32_t remainder(std::uint32_t n) const { return static_cast<std::uint32_t>(high(magic_ * n, d_)); }

 private:
  // The upper 64 bits of the 96-bit product a·b (no partial sum overflows: each is below 2^64).
  static std::uint64_t high(std::uint64_t a, std::uint32_t b) {
    return ((a >> 32) * b + (((a & 0xffffffffU) * b) >> 32)) >> 32;
  }

  std::uint64_t magic_ = 0;
  std::uint32_t d_ = 1;
};

}  // namespace detail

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
// seed), bit for bit, for one permutation instead of three and no division instruction. Reset it
// for each set; the tables' memory is kept.
class MultiJitteredSet {
 public:
  void reset(std::uint32_t count, std::uint32_t seed);
  // Point `index` (0..count−1) of the set.
  Sample2 point(std::uint32_t index) const {
    if (count_ == 0) return {};
    // permute(index, count_, strataSeed_) with its divisions by count_ and m_ done by multiplication.
    const std::uint32_t s =
        count_ == 1 ? 0 : byCount_.remainder(detail::permuteWalk(index, count_, mask_, strataSeed_) + strataSeed_);
    const std::uint32_t sx = columns_[byColumns_.remainder(s)];
    const std::uint32_t sy = rows_[byColumns_.quotient(s)];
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
  std::uint32_t strataSeed_ = 0, jitterX_ = 0, jitterY_ = 0, mask_ = 0;
  detail::FixedDivisor byCount_, byColumns_;
  std::vector<std::uint32_t> columns_, rows_;
};

// Precomputed sample sets for one use of a render: up to 1024 correlated multi-jittered sets of
// `count` points, made once before the render starts; each pixel takes one of them, chosen by a
// hash of the pixel and the use. Drawing a point is one load. Read-only once made: any number of
// threads may draw.
class SampleTable {
 public:
  // What the points stand for besides themselves: directions in a local frame (see
  // cosineHemisphereLocal and uniformConeLocal), made with the points, so that a ray's direction
  // costs a load and a change of frame instead of its trigonometry.
  enum class Directions { kNone, kCosineHemisphere, kUniformCone };

  // The sets are chosen by `use` (camera, ambient, each light: they must not share a pattern). At
  // most `maxSets` sets (rounded down to a power of two; a small image needs no more sets than it
  // has pixels) and about 2^20 points are kept: fewer sets for large counts, one at the very least.
  // The sets are made on `threads` threads (resolved as parallelItems does); the table is the same
  // for any number. `cosHalfAngle` is the cone's, for kUniformCone.
  SampleTable(std::uint32_t count, std::uint32_t use, std::uint32_t maxSets = 1024, int threads = 1,
              Directions directions = Directions::kNone, double cosHalfAngle = 1.0);

  // The set of pixel (px, py): its points, `count` of them, each in [0, 1)².
  const Sample2* forPixel(std::uint32_t px, std::uint32_t py) const {
    return points_.data() + setOffset(px, py);
  }
  // The same set's local directions, one per point (a table made with Directions::kNone has none).
  const Vec3* directionsForPixel(std::uint32_t px, std::uint32_t py) const {
    return directions_.data() + setOffset(px, py);
  }

  std::uint32_t count() const { return count_; }
  std::uint32_t variants() const { return variants_; }

 private:
  std::size_t setOffset(std::uint32_t px, std::uint32_t py) const {
    return static_cast<std::size_t>(seedOf(px, py, use_) & (variants_ - 1)) * count_;
  }

  std::uint32_t count_, use_, variants_;
  std::vector<Sample2> points_;  // variants_ sets of count_ points
  std::vector<Vec3> directions_;  // by point, or empty
};

// A direction in the hemisphere around the unit vector `n`, cosine-weighted, from a point of [0, 1)².
Vec3 cosineHemisphere(const Vec3& n, Sample2 u);

// A direction uniformly inside the cone of half-angle `cosHalfAngle` (its cosine) around the unit
// vector `axis`, from a point of [0, 1)².
Vec3 uniformCone(const Vec3& axis, double cosHalfAngle, Sample2 u);

// Two unit vectors completing the unit vector `n` to an orthonormal basis.
void orthonormalBasis(const Vec3& n, Vec3& b1, Vec3& b2);

// The two directions above in the frame of their axis (x along b1, y along b2 of orthonormalBasis,
// z along the axis): inFrame(b1, b2, n, cosineHemisphereLocal(u)) is cosineHemisphere(n, u) and
// inFrame(b1, b2, axis, uniformConeLocal(c, u)) is uniformCone(axis, c, u), bit for bit.
Vec3 cosineHemisphereLocal(Sample2 u);
Vec3 uniformConeLocal(double cosHalfAngle, Sample2 u);
inline Vec3 inFrame(const Vec3& b1, const Vec3& b2, const Vec3& axis, const Vec3& local) {
  return b1 * local.x + b2 * local.y + axis * local.z;
}

}  // namespace standin::render
