/*
 * Turns a hit, given as a polygon and a point, into a filtered read of the baked maps. Both public
 * lookups start in locate, which picks one triangle of the polygon and interpolates its corner
 * UVs. The colour path then blends four texels through the decoding table filled by the
 * constructor, while the normal path blends raw bytes with fetch and rebuilds the tangent frame
 * from that same triangle. Nothing is written after construction.
 */
#include "standin/bake/baked_surface.h"

#include <algorithm>
#include <cmath>

namespace standin::bake {
namespace {

// Rows are indexed by Where::split. Both hold the diagonal 0-2, and a triangle uses row 0 alone.
constexpr int kSplits[2][3] = {{0, 1, 2}, {0, 2, 3}};

// Barycentric weights of p's projection onto triangle a b c; false without area.
bool barycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, double w[3]) {
  const Vec3 e1 = b - a, e2 = c - a, d = p - a;
  const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2), dp1 = dot(d, e1), dp2 = dot(d, e2);
  const double det = d11 * d22 - d12 * d12;
  // det is the squared length of e1 × e2, so zero means no area. The negated test also rejects
  // NaN.
  if (!(det > 0.0)) return false;
  w[1] = (d22 * dp1 - d12 * dp2) / det;
  w[2] = (d11 * dp2 - d12 * dp1) / det;
  w[0] = 1.0 - w[1] - w[2];
  return true;
}

}  // namespace

BakedSurface::BakedSurface(const geometry::Mesh& mesh, const std::vector<Vec3>& uvw, const BakedMaps& maps)
    : mesh_(mesh), uvw_(uvw), maps_(maps), linear_(256) {
  for (int i = 0; i < 256; ++i) {
    const double s = i / 255.0;
    // Bytes 0 to 10 take the straight segment (10 / 255 = 0.039), 11 and up the power curve.
    linear_[static_cast<std::size_t>(i)] =
        static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
  }
}

// Keeps the split whose smallest weight is largest, so a point rounded slightly outside both
// triangles still gets the nearer fit. On a unit square, (0.25, 0.75) scores -0.5 in split 0 and
// 0.25 in split 1, which wins. When no split has area, the default split 0 and UV (0, 0) come
// back.
BakedSurface::Where BakedSurface::locate(std::int32_t polygon, const Vec3& p) const {
  Where best;
  double bestInside = -1e300;
  const geometry::Polygon& poly = mesh_.polygons[static_cast<std::size_t>(polygon)];
  for (int s = 0; s < (poly.isTriangle() ? 1 : 2); ++s) {
    double w[3];
    const int* k = kSplits[s];
    if (!barycentric(mesh_.points[static_cast<std::size_t>(poly[k[0]])], mesh_.points[static_cast<std::size_t>(poly[k[1]])],
                     mesh_.points[static_cast<std::size_t>(poly[k[2]])], p, w)) {
      continue;
    }
    const double inside = std::min({w[0], w[1], w[2]});
    if (inside <= bestInside) continue;
    bestInside = inside;
    best.split = s;
    const std::size_t base = 4 * static_cast<std::size_t>(polygon);
    const Vec3 uv = uvw_[base + static_cast<std::size_t>(k[0])] * w[0] + uvw_[base + static_cast<std::size_t>(k[1])] * w[1] +
                    uvw_[base + static_cast<std::size_t>(k[2])] * w[2];
    best.u = uv.x;
    best.v = uv.y;
  }
  return best;
}

// Texel i has its centre at (i + 0.5) / n, hence the half-texel shift: with n = 4, u = 0.5 gives x
// = 1.5, an even mix of texels 1 and 2. Coordinates clamp at the border and do not wrap. The
// result stays on the 0..255 scale.
Vec3 BakedSurface::fetch(const std::vector<std::uint8_t>& map, double u, double v) const {
  const int n = maps_.size;
  const double x = std::clamp(u * n - 0.5, 0.0, n - 1.0), y = std::clamp(v * n - 0.5, 0.0, n - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, n - 1), y1 = std::min(y0 + 1, n - 1);
  const double fx = x - x0, fy = y - y0;
  const auto at = [&](int xi, int yi) {
    const std::size_t i = 3 * (static_cast<std::size_t>(yi) * static_cast<std::size_t>(n) + static_cast<std::size_t>(xi));
    return Vec3{static_cast<double>(map[i]), static_cast<double>(map[i + 1]), static_cast<double>(map[i + 2])};
  };
  return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

image::Rgb BakedSurface::colour(std::int32_t polygon, const Vec3& p) const {
  const Where w = locate(polygon, p);
  // Filter in linear light: decode the four texels, then blend.
  const int n = maps_.size;
  // Addresses texels as fetch does, but decodes before weighting: midway between bytes 0 and 255
  // this yields 0.5, where blending first would decode to about 0.21.
  const double x = std::clamp(w.u * n - 0.5, 0.0, n - 1.0), y = std::clamp(w.v * n - 0.5, 0.0, n - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, n - 1), y1 = std::min(y0 + 1, n - 1);
  const double fx = x - x0, fy = y - y0;
  double c[3] = {0, 0, 0};
  const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
  const double wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const std::size_t at = 3 * (static_cast<std::size_t>(ys[j]) * static_cast<std::size_t>(n) + static_cast<std::size_t>(xs[i]));
      for (int k = 0; k < 3; ++k) c[k] += wx[i] * wy[j] * linear_[maps_.baseColour[at + static_cast<std::size_t>(k)]];
    }
  }
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

Vec3 BakedSurface::normal(std::int32_t polygon, const Vec3& p, const Vec3& objectNormal) const {
  const Where w = locate(polygon, p);
  const geometry::Polygon& poly = mesh_.polygons[static_cast<std::size_t>(polygon)];
  const int* k = kSplits[w.split];
  const std::size_t base = 4 * static_cast<std::size_t>(polygon);
  const Vec3 pts[3] = {mesh_.points[static_cast<std::size_t>(poly[k[0]])], mesh_.points[static_cast<std::size_t>(poly[k[1]])],
                       mesh_.points[static_cast<std::size_t>(poly[k[2]])]};
  const Vec3 uv[3] = {uvw_[base + static_cast<std::size_t>(k[0])], uvw_[base + static_cast<std::size_t>(k[1])],
                      uvw_[base + static_cast<std::size_t>(k[2])]};
  const Vec3 face = normalize(cross(pts[1] - pts[0], pts[2] - pts[0]));
  Vec3 tangent, bitangent;
  double handedness = 1.0;
  const Vec3 n = normalize(objectNormal);
  // Also catches the default that locate returns for a polygon without area.
  if (!tangentFrame(pts, uv, face, tangent, bitangent, handedness)) return n;
  // The frame was built around the flat face normal; removing the part along n makes it
  // perpendicular to the interpolated one.
  Vec3 t = normalize(tangent - n * dot(n, tangent));
  if (length(t) == 0.0) t = tangent;
  // The sign follows the bitangent, so mirrored UVs keep the map's y pointing towards -v.
  const Vec3 b = cross(n, t) * (dot(cross(n, t), bitangent) < 0.0 ? -1.0 : 1.0);
  const Vec3 m = fetch(maps_.normal, w.u, w.v) / 255.0;
  // Maps bytes to -1..1: (128, 128, 255) becomes about (0.004, 0.004, 1), which returns nearly n.
  // The result is not rescaled to unit length.
  const Vec3 tn{2.0 * m.x - 1.0, 2.0 * m.y - 1.0, 2.0 * m.z - 1.0};
  return t * tn.x + b * tn.y + n * tn.z;
}

}  // namespace standin::bake
