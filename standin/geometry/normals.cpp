#include "standin/geometry/normals.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "standin/geometry/neighbours.h"
#include "standin/util/cores.h"

namespace standin::geometry {

namespace {

constexpr Vec3 kFallbackNormal{0.0, 1.0, 0.0};
constexpr double kAngleTolerance = 1e-9;

Vec3 normalizeOr(const Vec3& v, const Vec3& fallback) {
  const double l = length(v);
  return l > 0.0 ? v / l : fallback;
}

}  // namespace

double angleBetween(const Vec3& u, const Vec3& v) { return std::atan2(length(cross(u, v)), dot(u, v)); }

std::vector<Vec3> faceNormals(const Mesh& mesh) {
  std::vector<Vec3> normals;
  normals.reserve(mesh.polygons.size());
  for (const Polygon& p : mesh.polygons) normals.push_back(faceNormal(mesh.points, p));
  return normals;
}

std::vector<Vec3> pointNormals(const Mesh& mesh) {
  std::vector<Vec3> sums(mesh.points.size());
  for (const Polygon& p : mesh.polygons) {
    const Vec3 n = faceNormal(mesh.points, p);
    sums[p.a] += n;
    sums[p.b] += n;
    sums[p.c] += n;
    if (!p.isTriangle()) sums[p.d] += n;
  }
  for (Vec3& n : sums) n = normalizeOr(n, kFallbackNormal);
  return sums;
}

std::vector<Vec3> cornerNormals(const Mesh& mesh, std::optional<double> angleLimit) {
  std::vector<Vec3> corners(mesh.polygons.size() * 4);
  if (!angleLimit) {
    const std::vector<Vec3> pointNormal = pointNormals(mesh);
    for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
      for (int k = 0; k < 4; ++k) corners[4 * f + static_cast<std::size_t>(k)] = pointNormal[mesh.polygons[f][k]];
    }
    return corners;
  }

  const std::vector<Vec3> face = faceNormals(mesh);
  // Point normals only serve degenerate polygons (no normal of their own to compare with).
  std::vector<Vec3> pointNormal;
  for (const Vec3& n : face) {
    if (n == Vec3{}) {
      pointNormal = pointNormals(mesh);
      break;
    }
  }
  const PointPolygons around(static_cast<std::int32_t>(mesh.points.size()), mesh.polygons);
  const double limit = *angleLimit + kAngleTolerance;
  // The angle test without an arc tangent per neighbour: unit normals within the limit have a dot
  // product of at least cos(limit). Only dot products within a hair of that bound are decided by
  // the angle itself, so the answer is the angle test's.
  const double cosLimit = std::cos(std::min(limit, kPi));
  constexpr double kHair = 1e-9;
  const auto within = [&](const Vec3& g, const Vec3& own) {
    const double d = dot(g, own);
    if (d > cosLimit + kHair) return true;
    if (d < cosLimit - kHair) return false;
    return angleBetween(g, own) <= limit;
  };
  const auto run = [&](std::size_t begin, std::size_t end) {
    for (std::size_t f = begin; f < end; ++f) {
      const Polygon& p = mesh.polygons[f];
      const Vec3& own = face[f];
      const bool degenerate = own == Vec3{};
      for (int k = 0; k < p.cornerCount(); ++k) {
        const std::int32_t point = p[k];
        Vec3 n;
        if (degenerate) {
          n = pointNormal[point];
        } else {
          Vec3 sum;
          for (const std::int32_t g : around.of(point)) {
            if (static_cast<std::size_t>(g) == f || within(face[g], own)) sum += face[g];
          }
          n = normalizeOr(sum, own);
        }
        corners[4 * f + static_cast<std::size_t>(k)] = n;
      }
      if (p.isTriangle()) corners[4 * f + 3] = corners[4 * f + 2];
    }
  };
  // Polygons in slices on several threads: each writes only its own polygons' corners and reads
  // what is finished above. The sums run in the same order on any thread count.
  const std::size_t count = mesh.polygons.size();
  const std::size_t threads =
      count < 65536 ? 1 : std::clamp<std::size_t>(static_cast<std::size_t>(util::usableCores()), 1, 8);
  std::vector<std::thread> workers;
  for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(run, count * t / threads, count * (t + 1) / threads);
  run(0, count / threads);
  for (std::thread& w : workers) w.join();
  return corners;
}

}  // namespace standin::geometry
