/*
 * Turns integer hashes into stratified points and ray directions. multiJittered() works a point
 * out from scratch, while MultiJitteredSet::reset() tabulates two of its three permutations, and
 * SampleTable uses that to fill its sets up front. Both routes repeat the same seed multipliers,
 * so changing one alone breaks their bit-for-bit match. The local direction functions put the axis
 * along z, and the wrappers turn the result into the frame of orthonormalBasis().
 */
#include "standin/render/sampling.h"

#include <algorithm>

#include "standin/render/tiles.h"

namespace standin::render {

// The walk repeats while its value is out of range: for count 6 the mask is 7, so a 6 or 7 goes
// round again. Count 0 must leave early, as the remainder would divide by zero.
std::uint32_t permute(std::uint32_t i, std::uint32_t count, std::uint32_t seed) {
  if (count <= 1) return 0;
  return (detail::permuteWalk(i, count, detail::maskCovering(count - 1), seed) + seed) % count;
}

namespace {
// The grid of a set of `count` points: m = ⌊√count⌋ columns (at least 1), n = ⌈count / m⌉ rows.
void gridOf(std::uint32_t count, std::uint32_t& m, std::uint32_t& n) {
  // Ten points give m = 3 and n = 4, so two of the twelve cells stay empty.
  m = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(count)));
  m = std::max<std::uint32_t>(m, 1);
  n = (count + m - 1) / m;
}
}  // namespace

Sample2 multiJittered(std::uint32_t index, std::uint32_t count, std::uint32_t seed) {
  if (count == 0) return {};
  std::uint32_t m, n;
  gridOf(count, m, n);
  // Shuffling the index keeps successive points from climbing in y, since s is also the y stratum.
  // With ten points, s = 7 has y in 0.7 to 0.8 and takes column entry 1 and row entry 2.
  const std::uint32_t s = permute(index, count, seed * 0x51633e2dU);
  const std::uint32_t sx = permute(s % m, m, seed * 0x68bc21ebU);
  const std::uint32_t sy = permute(s / m, n, seed * 0x02e5be93U);
  const double jx = uniformOf(s, seed * 0x967a889bU);
  const double jy = uniformOf(s, seed * 0x368cc8b7U);
  return MultiJitteredSet::place(s, sx, sy, jx, jy, m, n, count);
}

void MultiJitteredSet::reset(std::uint32_t count, std::uint32_t seed) {
  count_ = count;
  if (count == 0) return;
  gridOf(count, m_, n_);
  strataSeed_ = seed * 0x51633e2dU;
  // The inner hash of uniformOf(), done once per set, which leaves point() one hash per jitter.
  jitterX_ = hash32(seed * 0x967a889bU);
  jitterY_ = hash32(seed * 0x368cc8b7U);
  mask_ = detail::maskCovering(count - 1);
  byCount_ = detail::FixedDivisor(count);
  byColumns_ = detail::FixedDivisor(m_);
  columns_.resize(m_);
  rows_.resize(n_);
  // permute(k, size, seed) for every k, the walk's mask and the final remainder worked out once.
  const auto table = [](std::vector<std::uint32_t>& out, std::uint32_t size, std::uint32_t p) {
    if (size <= 1) {
      out.assign(size, 0);
      return;
    }
    const std::uint32_t w = detail::maskCovering(size - 1);
    const detail::FixedDivisor by(size);
    for (std::uint32_t k = 0; k < size; ++k) out[k] = by.remainder(detail::permuteWalk(k, size, w, p) + p);
  };
  table(columns_, m_, seed * 0x68bc21ebU);
  table(rows_, n_, seed * 0x02e5be93U);
}

SampleTable::SampleTable(std::uint32_t count, std::uint32_t use, std::uint32_t maxSets, int threads,
                         Directions directions, double cosHalfAngle)
    : count_(count), use_(use), variants_(1024) {
  constexpr std::uint32_t kMaxPoints = 1u << 20;
  // setOffset() masks with variants_ − 1, so this must stay a power of two. At 4096 points a set,
  // 1024 sets would make 2^22 points, so it halves down to 256.
  while (variants_ > 1 && (variants_ > maxSets || static_cast<std::uint64_t>(variants_) * count > kMaxPoints))
    variants_ /= 2;
  points_.resize(static_cast<std::size_t>(variants_) * count);
  if (directions != Directions::kNone) directions_.resize(points_.size());
  // Each set depends on its index alone, so blocks of sets can be made on any thread.
  constexpr std::uint32_t kSetsPerBlock = 64;
  const std::uint32_t blocks = (variants_ + kSetsPerBlock - 1) / kSetsPerBlock;
  // Blocks write separate ranges of arrays already at full size, so they need no lock.
  const auto makeBlock = [&](int block, int) {
    MultiJitteredSet set;
    const std::uint32_t first = static_cast<std::uint32_t>(block) * kSetsPerBlock;
    const std::uint32_t last = std::min(variants_, first + kSetsPerBlock);
    for (std::uint32_t v = first; v < last; ++v) {
      set.reset(count, seedOf(v, count, use, 0x5eed));
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(v) * count + i;
        points_[k] = set.point(i);
        if (directions == Directions::kCosineHemisphere) directions_[k] = cosineHemisphereLocal(points_[k]);
        if (directions == Directions::kUniformCone) directions_[k] = uniformConeLocal(cosHalfAngle, points_[k]);
      }
    }
  };
  if (threads == 1 || blocks == 1) {
    for (std::uint32_t b = 0; b < blocks; ++b) makeBlock(static_cast<int>(b), 0);
  } else {
    parallelItems(static_cast<int>(blocks), threads, makeBlock);
  }
}

void orthonormalBasis(const Vec3& n, Vec3& b1, Vec3& b2) {
  // The branchless construction: valid for every unit n, no special case near the poles.
  const double sign = std::copysign(1.0, n.z);
  // The matching sign keeps the divisor's magnitude at 1 or more: n = (0, 0, −1) gives a = 0.5, b1
  // = (1, 0, 0), b2 = (0, −1, 0).
  const double a = -1.0 / (sign + n.z);
  const double b = n.x * n.y * a;
  b1 = {1.0 + sign * n.x * n.x * a, sign * b, -sign * n.x};
  b2 = {b, sign + n.y * n.y * a, -n.y};
}

namespace {

// The concentric map of [0, 1)² onto the unit disk: square strata become compact disk strata.
void concentricDisk(Sample2 u, double& dx, double& dy) {
  const double ox = 2.0 * u.x - 1.0;
  const double oy = 2.0 * u.y - 1.0;
  // The centre would otherwise come to 0 / 0 below.
  if (ox == 0.0 && oy == 0.0) {
    dx = dy = 0.0;
    return;
  }
  double r, theta;
  // Dividing by the larger coordinate keeps the ratio within −1 to 1. A negative r reaches the
  // opposite side: u = (0.25, 0.5) gives r = −0.5, theta = 0 and the point (−0.5, 0).
  if (std::abs(ox) > std::abs(oy)) {
    r = ox;
    theta = (kPi / 4.0) * (oy / ox);
  } else {
    r = oy;
    theta = kPi / 2.0 - (kPi / 4.0) * (ox / oy);
  }
  dx = r * std::cos(theta);
  dy = r * std::sin(theta);
}

}  // namespace

Vec3 cosineHemisphereLocal(Sample2 u) {
  double dx, dy;
  concentricDisk(u, dx, dy);
  // Lifting uniform disk points onto the sphere gives the cosine weighting; the clamp catches a
  // rounding below zero at the rim.
  return {dx, dy, std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy))};
}

Vec3 uniformConeLocal(double cosHalfAngle, Sample2 u) {
  // Equal steps in the cosine cover equal solid angles. A cosHalfAngle of 1 always gives the axis
  // itself.
  const double cosTheta = 1.0 - u.x * (1.0 - cosHalfAngle);
  const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
  const double phi = 2.0 * kPi * u.y;
  return {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
}

Vec3 cosineHemisphere(const Vec3& n, Sample2 u) {
  Vec3 b1, b2;
  orthonormalBasis(n, b1, b2);
  return inFrame(b1, b2, n, cosineHemisphereLocal(u));
}

Vec3 uniformCone(const Vec3& axis, double cosHalfAngle, Sample2 u) {
  Vec3 b1, b2;
  orthonormalBasis(axis, b1, b2);
  return inFrame(b1, b2, axis, uniformConeLocal(cosHalfAngle, u));
}

}  // namespace standin::render
