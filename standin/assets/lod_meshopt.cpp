// The one adapter over meshoptimizer: its simplifier collapses edges onto existing vertices, so a
// level keeps a subset of the full mesh's points and every kept corner its UVW. Points go in as float (the library's input
// format) only to choose the collapses; the kept points are copied from the float64 originals.
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "standin/assets/lod.h"

namespace standin::assets {
namespace {

// The mesh as the simplifier's vertices and triangles: a vertex per distinct (point, UVW) of the
// polygon corners, so a UV seam is two vertices at one position (which the simplifier keeps as a
// seam), and triangles of vertex indices (quads split along their shorter diagonal).
struct Wedges {
  std::vector<int32_t> point;  // the point of each vertex
  std::vector<Vec3> uvw;       // its UVW (empty without UVWs)
  std::vector<unsigned> triangles;
};

Wedges wedges(const geometry::Mesh& mesh) {
  Wedges w;
  const bool uv = mesh.uvw.size() == mesh.polygons.size() * 4;
  std::map<std::tuple<int32_t, double, double, double>, unsigned> index;
  auto vertex = [&](std::size_t polygon, int corner) -> unsigned {
    const int32_t p = mesh.polygons[polygon][corner];
    const Vec3 t = uv ? mesh.uvw[polygon * 4 + static_cast<std::size_t>(corner)] : Vec3{};
    const auto [it, added] = index.try_emplace({p, t.x, t.y, t.z}, static_cast<unsigned>(w.point.size()));
    if (added) {
      w.point.push_back(p);
      if (uv) w.uvw.push_back(t);
    }
    return it->second;
  };
  w.triangles.reserve(mesh.polygons.size() * 6);
  for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
    const geometry::Polygon& p = mesh.polygons[i];
    std::vector<std::array<int, 3>> corners;
    if (p.isTriangle()) {
      corners.push_back({0, 1, 2});
    } else {
      for (const auto& t : geometry::splitQuad(mesh.points, p)) {
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k) {
          for (int j = 0; j < 4; ++j) {
            if (p[j] == t[static_cast<std::size_t>(k)]) {
              c[static_cast<std::size_t>(k)] = j;
              break;
            }
          }
        }
        corners.push_back(c);
      }
    }
    for (const auto& c : corners) {
      if (p[c[0]] == p[c[1]] || p[c[1]] == p[c[2]] || p[c[0]] == p[c[2]]) continue;
      w.triangles.insert(w.triangles.end(), {vertex(i, c[0]), vertex(i, c[1]), vertex(i, c[2])});
    }
  }
  return w;
}

}  // namespace

std::size_t triangleCount(const geometry::Mesh& mesh) {
  std::size_t n = 0;
  for (const geometry::Polygon& p : mesh.polygons) n += p.isTriangle() ? 1 : 2;
  return n;
}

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
  const Wedges w = wedges(mesh);
  std::vector<unsigned> kept = w.triangles;
  if (ratio < 1.0 && !w.triangles.empty()) {
    std::vector<float> positions;
    positions.reserve(w.point.size() * 3);
    for (const int32_t i : w.point) {
      const Vec3& p = mesh.points[static_cast<std::size_t>(i)];
      positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
    }
    const std::size_t target = std::max<std::size_t>(
        3, static_cast<std::size_t>(std::llround(static_cast<double>(w.triangles.size() / 3) * ratio)) * 3);
    // No error bound: the triangle count decides. Borders stay where they are.
    kept.resize(w.triangles.size());
    const std::size_t count =
        meshopt_simplify(kept.data(), w.triangles.data(), w.triangles.size(), positions.data(), w.point.size(),
                         sizeof(float) * 3, target, 1.0f, meshopt_SimplifyLockBorder, nullptr);
    kept.resize(count);
  }
  // Only the points the level uses, in their original order; each corner keeps its vertex's UVW.
  std::vector<int32_t> remap(mesh.points.size(), -1);
  for (unsigned v : kept) remap[static_cast<std::size_t>(w.point[v])] = 0;
  for (std::size_t i = 0; i < remap.size(); ++i) {
    if (remap[i] == 0) {
      remap[i] = static_cast<int32_t>(out.points.size());
      out.points.push_back(mesh.points[i]);
    }
  }
  out.polygons.reserve(kept.size() / 3);
  for (std::size_t t = 0; t + 2 < kept.size(); t += 3) {
    auto at = [&](std::size_t k) { return remap[static_cast<std::size_t>(w.point[kept[t + k]])]; };
    out.polygons.push_back(geometry::triangle(at(0), at(1), at(2)));
    if (!w.uvw.empty()) {
      out.uvw.insert(out.uvw.end(), {w.uvw[kept[t]], w.uvw[kept[t + 1]], w.uvw[kept[t + 2]], w.uvw[kept[t + 2]]});
    }
  }
  return true;
}

}  // namespace standin::assets
