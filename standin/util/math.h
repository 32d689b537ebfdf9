// Leaf math of the stand-in host: a float64 vector and the host's matrix (offset and three axes).
//
// Matrices are named destination-from-source where they are stored (`worldFromObject`):
// M·p = off + p.x·v1 + p.y·v2 + p.z·v3.
#pragma once

#include <cmath>

namespace standin {

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;

  constexpr Vec3() = default;
  constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(double s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
  constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
  constexpr bool operator!=(const Vec3& o) const { return !(*this == o); }
  double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

constexpr Vec3 operator*(double s, const Vec3& v) { return v * s; }
constexpr double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& u, const Vec3& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
inline double length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// v / |v|; the zero vector stays zero.
inline Vec3 normalize(const Vec3& v) {
  const double l = length(v);
  return l > 0.0 ? v / l : Vec3{};
}
inline bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
constexpr Vec3 componentMul(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 min(const Vec3& a, const Vec3& b) {
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 max(const Vec3& a, const Vec3& b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

// An affine transform: off + p.x·v1 + p.y·v2 + p.z·v3.
struct Matrix {
  Vec3 off{0, 0, 0}, v1{1, 0, 0}, v2{0, 1, 0}, v3{0, 0, 1};

  constexpr Vec3 apply(const Vec3& p) const { return off + v1 * p.x + v2 * p.y + v3 * p.z; }
  // Applies the axes only (directions).
  constexpr Vec3 applyDirection(const Vec3& d) const { return v1 * d.x + v2 * d.y + v3 * d.z; }
  constexpr bool operator==(const Matrix& o) const {
    return off == o.off && v1 == o.v1 && v2 == o.v2 && v3 == o.v3;
  }
};

// this·other (apply other first).
constexpr Matrix compose(const Matrix& a, const Matrix& b) {
  return {a.apply(b.off), a.applyDirection(b.v1), a.applyDirection(b.v2), a.applyDirection(b.v3)};
}

// The inverse; the identity when the axes are singular (determinant exactly 0).
inline Matrix inverse(const Matrix& m) {
  const double det = dot(m.v1, cross(m.v2, m.v3));
  if (det == 0.0) return Matrix{};
  // Rows of the inverse of A = [v1 v2 v3] are the cross products divided by det.
  const Vec3 r0 = cross(m.v2, m.v3) / det;
  const Vec3 r1 = cross(m.v3, m.v1) / det;
  const Vec3 r2 = cross(m.v1, m.v2) / det;
  Matrix inv;
  inv.v1 = {r0.x, r1.x, r2.x};
  inv.v2 = {r0.y, r1.y, r2.y};
  inv.v3 = {r0.z, r1.z, r2.z};
  inv.off = -inv.applyDirection(m.off);
  return inv;
}

constexpr double kPi = 3.141592653589793;

}  // namespace standin
