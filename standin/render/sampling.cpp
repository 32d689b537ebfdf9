#include "standin/render/sampling.h"

#include <algorithm>

namespace standin::render {

std::uint32_t permute(std::uint32_t i, std::uint32_t count, std::uint32_t seed) {
  if (count <= 1) return 0;
  // The smallest all-ones mask covering count − 1. Every step below is a bijection of the bits
  // under the mask (xor with a constant, multiplication by an odd number, xor with a right shift of
  // the masked bits), so the loop permutes 0..mask; walking the cycle until the value falls below
  // count restricts it to 0..count−1.
  std::uint32_t w = count - 1;
  w |= w >> 1;
  w |= w >> 2;
  w |= w >> 4;
  w |= w >> 8;
  w |= w >> 16;
  const std::uint32_t p = seed;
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
  return (i + p) % count;
}

namespace {
// The grid of a set of `count` points: m = ⌊√count⌋ columns (at least 1), n = ⌈count / m⌉ rows.
void gridOf(std::uint32_t count, std::uint32_t& m, std::uint32_t& n) {
  m = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(count)));
  m = std::max<std::uint32_t>(m, 1);
  n = (count + m - 1) / m;
}
}  // namespace

Sample2 multiJittered(std::uint32_t index, std::uint32_t count, std::uint32_t seed) {
  if (count == 0) return {};
  std::uint32_t m, n;
  gridOf(count, m, n);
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
  jitterX_ = hash32(seed * 0x967a889bU);
  jitterY_ = hash32(seed * 0x368cc8b7U);
  columns_.resize(m_);
  rows_.resize(n_);
  for (std::uint32_t k = 0; k < m_; ++k) columns_[k] = permute(k, m_, seed * 0x68bc21ebU);
  for (std::uint32_t k = 0; k < n_; ++k) rows_[k] = permute(k, n_, seed * 0x02e5be93U);
}

void orthonormalBasis(const Vec3& n, Vec3& b1, Vec3& b2) {
  // The branchless construction: valid for every unit n, no special case near the poles.
  const double sign = std::copysign(1.0, n.z);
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
  if (ox == 0.0 && oy == 0.0) {
    dx = dy = 0.0;
    return;
  }
  double r, theta;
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

Vec3 cosineHemisphere(const Vec3& n, Sample2 u) {
  double dx, dy;
  concentricDisk(u, dx, dy);
  const double dz = std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy));
  Vec3 b1, b2;
  orthonormalBasis(n, b1, b2);
  return b1 * dx + b2 * dy + n * dz;
}

Vec3 uniformCone(const Vec3& axis, double cosHalfAngle, Sample2 u) {
  const double cosTheta = 1.0 - u.x * (1.0 - cosHalfAngle);
  const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
  const double phi = 2.0 * kPi * u.y;
  Vec3 b1, b2;
  orthonormalBasis(axis, b1, b2);
  return b1 * (sinTheta * std::cos(phi)) + b2 * (sinTheta * std::sin(phi)) + axis * cosTheta;
}

}  // namespace standin::render
