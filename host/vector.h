// The module's vector and matrix: float64, layout-compatible with the boundary's KhVector and
// KhMatrix. M·p = off + p.x·v1 + p.y·v2 + p.z·v3.
#pragma once

#include <cmath>

#include "host/abi/kh_types.h"

namespace host {

struct Vector {
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr Vector() = default;
  constexpr Vector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  constexpr Vector(const KhVector& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: implicit by design
  constexpr operator KhVector() const { return {x, y, z}; }         // NOLINT

  constexpr Vector operator+(const Vector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector operator-(const Vector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector operator*(double s) const { return {x * s, y * s, z * s}; }
  // Exact comparison without a tolerance: a NaN component makes a vector unequal even to itself,
  // while 0.0 equals -0.0.
  constexpr bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
};

constexpr double dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed product: (1,0,0) × (0,1,0) gives (0,0,1). Swapping the operands flips the sign, so
// their order decides which way a face normal points.
constexpr Vector cross(const Vector& u, const Vector& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
inline double length(const Vector& v) { return std::sqrt(dot(v, v)); }

// Default construction gives the identity, so an untouched matrix maps points onto themselves.
struct Matrix {
  Vector off{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0}, v3{0, 0, 1};

  constexpr Matrix() = default;
  constexpr Matrix(const KhMatrix& m) : off(m.off), v1(m.v1), v2(m.v2), v3(m.v3) {}  // NOLINT
  constexpr Vector operator*(const Vector& p) const { return off + v1 * p.x + v2 * p.y + v3 * p.z; }
};

// Arrays of Vector are handed to the host reinterpreted as KhVector arrays, so the sizes must
// agree to keep the element stride the same.
static_assert(sizeof(Vector) == sizeof(KhVector));
static_assert(sizeof(Matrix) == sizeof(KhMatrix));

}  // namespace host
