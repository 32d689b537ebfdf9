// The one adapter over meshoptimizer: its simplifier collapses edges onto existing vertices, so a
// level keeps a subset of the full mesh's points. Points go in as float (the library's input
// format) only to choose the collapses; the kept points are copied from the float64 originals.
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>

#include "standin/assets/lod.h"

namespace standin::assets {
namespace {

std::vector<unsigned> triangles(const geometry::Mesh& mesh) {
  std::vector<unsigned> indices;
  indices.reserve(mesh.polygons.size() * 6);
  for (const geometry::Polygon& p : mesh.polygons) {
    if (p.isTriangle()) {
      if (p.a == p.b || p.b == p.c || p.a == p.c) continue;
      indices.insert(indices.end(), {unsigned(p.a), unsigned(p.b), unsigned(p.c)});
      continue;
    }
    for (const auto& t : geometry::splitQuad(mesh.points, p)) {
      if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
      indices.insert(indices.end(), {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
    }
  }
  return indices;
}

}  // namespace

std::size_t triangleCount(const geometry::Mesh& mesh) { return triangles(mesh).size() / 3; }

bool simplify(const geometry::Mesh& mesh, double ratio, geometry::Mesh& out, std::string& error) {
  out = {};
  if (std::string invalid = geometry::validate(mesh); !invalid.empty()) {
    error = invalid;
    return false;
  }
  if (!(ratio > 0.0 && ratio <= 1.0)) {
    error = "a level's share of the triangles must be above 0 and at most 1";
    return false;
  }
  const std::vector<unsigned> indices = triangles(mesh);
  std::vector<unsigned> kept = indices;
  if (ratio < 1.0 && !indices.empty()) {
    std::vector<float> positions;
    positions.reserve(mesh.points.size() * 3);
    for (const Vec3& p : mesh.points) {
      positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
    }
    const std::size_t target = std::max<std::size_t>(
        3, static_cast<std::size_t>(std::llround(static_cast<double>(indices.size() / 3) * ratio)) * 3);
    // No error bound: the triangle count decides. Borders stay where they are.
    kept.resize(indices.size());
    const std::size_t count =
        meshopt_simplify(kept.data(), indices.data(), indices.size(), positions.data(), mesh.points.size(),
                         sizeof(float) * 3, target, 1.0f, meshopt_SimplifyLockBorder, nullptr);
    kept.resize(count);
  }
  // Only the points the level uses, in their original order.
  std::vector<int32_t> remap(mesh.points.size(), -1);
  for (unsigned i : kept) remap[i] = 0;
  for (std::size_t i = 0; i < remap.size(); ++i) {
    if (remap[i] == 0) {
      remap[i] = static_cast<int32_t>(out.points.size());
      out.points.push_back(mesh.points[i]);
    }
  }
  out.polygons.reserve(kept.size() / 3);
  for (std::size_t t = 0; t + 2 < kept.size(); t += 3) {
    out.polygons.push_back(geometry::triangle(remap[kept[t]], remap[kept[t + 1]], remap[kept[t + 2]]));
  }
  return true;
}

}  // namespace standin::assets
