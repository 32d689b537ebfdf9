// Test support: the rock's displacement reckoned a second time, independently of the module, from
// the host's own noise called with the layer's arguments: vertex normals from the polygons, the
// inverse of the working object's matrix, the unit sphere of normalised space, the layer's inverse
// scales, the noise kind's call, Flatten and Elevate, a layer's point selection, the field weight
// and the mode. Tests compare a build through the loaded module with it.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/noise/noise.h"
#include "standin/util/math.h"
#include "tests/rock/rock_fixture.h"

namespace korvelin::test {

// One layer as the reference reads it: its settings and, when limited, which points it acts on.
struct ReferenceLayer {
  Layer layer;
  std::vector<bool> selected;  // empty: every point
};

struct ReferenceResult {
  std::vector<standin::Vec3> points;
  double max = -std::numeric_limits<double>::max();  // the summary line's start values
  double min = std::numeric_limits<double>::max();
  // How many noise values fell below Flatten, above 1 − Elevate and between them: a table row
  // meant to cross a threshold checks that it does.
  int belowFlatten = 0, aboveElevate = 0, between = 0;
};

// The unit normal of every point: the normalised sum of the unit normals of its polygons (a
// triangle by two edges from its first corner, a quadrangle by its diagonals).
inline std::vector<standin::Vec3> referenceNormals(const std::vector<standin::Vec3>& p,
                                                   const std::vector<standin::geometry::Polygon>& polygons) {
  using standin::Vec3;
  std::vector<Vec3> n(p.size());
  for (const auto& f : polygons) {
    const Vec3 face = f.c == f.d ? standin::cross(p[f.b] - p[f.a], p[f.c] - p[f.a])
                                 : standin::cross(p[f.b] - p[f.d], p[f.c] - p[f.a]);
    const Vec3 unit = standin::normalize(face);
    n[f.a] += unit;
    n[f.b] += unit;
    n[f.c] += unit;
    if (f.d != f.c) n[f.d] += unit;
  }
  for (Vec3& v : n) v = standin::normalize(v);
  return n;
}

// M⁻¹·p = A⁻¹·(p − o) with A the matrix of M's axes as columns (Cramer's rule); the identity when
// the axes' determinant is exactly 0.
inline standin::Vec3 referenceInverse(const standin::Matrix& m, const standin::Vec3& p) {
  const double det = standin::dot(m.v1, standin::cross(m.v2, m.v3));
  if (det == 0.0) return p;
  const standin::Vec3 d = p - m.off;
  return {standin::dot(standin::cross(m.v2, m.v3), d) / det, standin::dot(standin::cross(m.v3, m.v1), d) / det,
          standin::dot(standin::cross(m.v1, m.v2), d) / det};
}

inline double reciprocalIfPositive(double v) { return v > 0.0 ? 1.0 / v : v; }

// Displaces `points` (the working object's, in its own coordinates) by `layers` in order, point by
// point. `weights`: one field value per point, or empty for none.
inline ReferenceResult referenceDisplacement(std::vector<standin::Vec3> points,
                                             const std::vector<standin::geometry::Polygon>& polygons,
                                             const standin::Matrix& m, bool normalisedSpace, int32_t seed,
                                             const std::vector<ReferenceLayer>& layers,
                                             const std::vector<double>& weights = {}) {
  using standin::Vec3;
  standin::noise::SeededNoise seeded(seed);
  seeded.initFbm(18, 2.0, 0.5);
  standin::noise::ClassicNoise classic;
  classic.initFbm(18, 2.0, 0.5);

  ReferenceResult r;
  const std::vector<Vec3> normals = referenceNormals(points, polygons);
  for (std::size_t k = 0; k < points.size(); ++k) {
    for (const ReferenceLayer& rl : layers) {
      const Layer& l = rl.layer;
      if (!rl.selected.empty() && !rl.selected[k]) continue;
      if (!l.use) continue;
      Vec3 q = referenceInverse(m, points[k]);
      if (normalisedSpace) q = standin::normalize(q);
      const double overall = reciprocalIfPositive(l.overallScale * (normalisedSpace ? 1.0 : 100.0));
      q = {q.x * (overall * reciprocalIfPositive(l.noiseScale.x)), q.y * (overall * reciprocalIfPositive(l.noiseScale.y)),
           q.z * (overall * reciprocalIfPositive(l.noiseScale.z))};
      double g;
      if (l.noiseType == 400) {
        g = classic.ridgedMultifractal(q, 5.0, 0.5, 1.0);
      } else if (l.noiseType == 500) {
        g = seeded.basic(q);
      } else {
        g = seeded.noise(l.noiseType, false, q, 0.0, 5.0, l.absolute, 2.5, 0.25, 0);
      }
      r.max = std::max(r.max, g);
      r.min = std::min(r.min, g);
      double shaped = g;
      if (g < l.flatten) {
        shaped = 0.0;
        ++r.belowFlatten;
      } else if (g > 1.0 - l.elevate) {
        shaped = 1.0;
        ++r.aboveElevate;
      } else {
        ++r.between;
      }
      double amount = shaped * l.strength * 50.0;
      if (!weights.empty() && l.useFields) amount *= weights[k];
      if (l.mode == 0) points[k] += normals[k] * amount;
      if (l.mode == 1) points[k] -= normals[k] * amount;
    }
  }
  r.points = std::move(points);
  return r;
}

}  // namespace korvelin::test
