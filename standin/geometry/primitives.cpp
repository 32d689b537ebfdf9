// Primitive construction.
//
// Cube and hexahedron sphere share one lattice: the surface points (i, j, k) of an
// sx × sy × sz grid of cells, numbered layer by layer along j (a full (sx+1)(sz+1) grid for the
// bottom and top layers, a ring of 2(sx+sz) points for each layer between), so the welded index of
// a lattice point is computed, never looked up. Each of the six sides is then a grid of quads over
// two lattice axes U, V with U × V pointing outward, which gives the outward winding.
//
// Round shapes place ring points at angle 2π·s/n with x = r·cos, z = r·sin; quads run from the
// ring nearer +Y to the ring below, which with that angle direction is counter-clockwise seen from
// outside.
#include "standin/geometry/primitives.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <initializer_list>

namespace standin::geometry {

namespace {

// Appends the UVWs of one polygon's corners (a triangle's third again as its fourth).
void appendUv(std::vector<Vec3>& uvw, std::initializer_list<std::array<double, 2>> corners) {
  std::array<double, 2> last{};
  int n = 0;
  for (const auto& c : corners) {
    uvw.push_back({c[0], c[1], 0.0});
    last = c;
    ++n;
  }
  for (; n < 4; ++n) uvw.push_back({last[0], last[1], 0.0});
}

double clampLength(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }
int clampSegments(int v, int minimum) { return std::clamp(v, minimum, kMaxSegments); }

// Welded index of the surface lattice point (i, j, k) of an sx × sy × sz grid (see file comment).
class CubeLattice {
 public:
  CubeLattice(int sx, int sy, int sz) : sx_(sx), sy_(sy), sz_(sz), full_((sx + 1) * (sz + 1)), ring_(2 * (sx + sz)) {}

  int pointCount() const { return 2 * full_ + (sy_ - 1) * ring_; }

  std::int32_t index(int i, int j, int k) const {
    if (j == 0) return i + k * (sx_ + 1);
    if (j == sy_) return full_ + (sy_ - 1) * ring_ + i + k * (sx_ + 1);
    const int layer = full_ + (j - 1) * ring_;
    if (k == 0) return layer + i;
    if (i == sx_) return layer + sx_ + k;
    if (k == sz_) return layer + sx_ + sz_ + (sx_ - i);
    assert(i == 0 && "lattice point is not on the surface");
    return layer + 2 * sx_ + sz_ + (sz_ - k);
  }

  // Calls f(i, j, k) once for every surface point, in index order.
  template <class F>
  void forEachPoint(F&& f) const {
    for (int j = 0; j <= sy_; ++j) {
      if (j == 0 || j == sy_) {
        for (int k = 0; k <= sz_; ++k)
          for (int i = 0; i <= sx_; ++i) f(i, j, k);
        continue;
      }
      for (int i = 0; i <= sx_; ++i) f(i, j, 0);
      for (int k = 1; k <= sz_; ++k) f(sx_, j, k);
      for (int i = sx_ - 1; i >= 0; --i) f(i, j, sz_);
      for (int k = sz_ - 1; k >= 1; --k) f(0, j, k);
    }
  }

  // The six sides as quads, each wound so that U × V points out of the box. Each side carries the
  // whole texture once: u against U, v against V (not mirrored seen from outside).
  void appendPolygons(std::vector<Polygon>& out, std::vector<Vec3>& uvw) const {
    const int counts[3] = {sx_, sy_, sz_};
    // {fixed axis, fixed at max?, U axis, V axis}: X×Y=Z, Y×Z=X, Z×X=Y.
    struct Side {
      int fixedAxis;
      bool atMax;
      int u, v;
    };
    const Side sides[6] = {{0, true, 1, 2},  {0, false, 2, 1}, {1, true, 2, 0},
                           {1, false, 0, 2}, {2, true, 0, 1},  {2, false, 1, 0}};
    for (const Side& side : sides) {
      int c[3];
      c[side.fixedAxis] = side.atMax ? counts[side.fixedAxis] : 0;
      const auto at = [&](int u, int v) {
        c[side.u] = u;
        c[side.v] = v;
        return index(c[0], c[1], c[2]);
      };
      const double nu = counts[side.u], nv = counts[side.v];
      for (int v = 0; v < counts[side.v]; ++v) {
        for (int u = 0; u < counts[side.u]; ++u) {
          out.push_back(quad(at(u, v), at(u + 1, v), at(u + 1, v + 1), at(u, v + 1)));
          const double u0 = 1.0 - u / nu, u1 = 1.0 - (u + 1) / nu, v0 = 1.0 - v / nv, v1 = 1.0 - (v + 1) / nv;
          appendUv(uvw, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
        }
      }
    }
  }

 private:
  int sx_, sy_, sz_, full_, ring_;
};

// Fraction i / n in [0, 1] mapped to [-0.5, 0.5], exact at both ends.
double centred(int i, int n) { return i == n ? 0.5 : static_cast<double>(i) / n - 0.5; }

Vec3 ringPoint(double radius, double y, int s, int n) {
  const double angle = 2.0 * kPi * s / n;
  return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

// Quads between ring `upper` and ring `lower` (each `n` points starting at the given index),
// outward for rings placed by ringPoint.
void appendBand(std::vector<Polygon>& out, std::int32_t upper, std::int32_t lower, int n) {
  for (int s = 0; s < n; ++s) {
    const int t = (s + 1) % n;
    out.push_back(quad(upper + s, upper + t, lower + t, lower + s));
  }
}

// Triangle fan from a point above a ring (top cap, north pole) or below it.
void appendFan(std::vector<Polygon>& out, std::int32_t apex, std::int32_t ring, int n, bool apexAbove) {
  for (int s = 0; s < n; ++s) {
    const int t = (s + 1) % n;
    out.push_back(apexAbove ? triangle(apex, ring + t, ring + s) : triangle(ring + s, ring + t, apex));
  }
}

Mesh makeStandardSphere(double radius, int segments) {
  const int n = clampSegments(segments, 3);
  const int rings = std::max(2, n / 2);
  Mesh mesh;
  mesh.points.reserve(static_cast<std::size_t>(2 + (rings - 1) * n));
  mesh.points.push_back({0.0, radius, 0.0});
  for (int t = 1; t < rings; ++t) {
    const double theta = kPi * t / rings;
    for (int s = 0; s < n; ++s) mesh.points.push_back(ringPoint(radius * std::sin(theta), radius * std::cos(theta), s, n));
  }
  const auto south = static_cast<std::int32_t>(mesh.points.size());
  mesh.points.push_back({0.0, -radius, 0.0});

  mesh.polygons.reserve(static_cast<std::size_t>(rings * n));
  appendFan(mesh.polygons, 0, 1, n, true);
  for (int t = 1; t + 1 < rings; ++t) appendBand(mesh.polygons, 1 + (t - 1) * n, 1 + t * n, n);
  appendFan(mesh.polygons, south, 1 + (rings - 2) * n, n, false);
  // Latitude/longitude: u = segment / n round Y (the seam at u = 0 and 1), v = ring / rings from
  // the north pole down; a pole corner sits in the middle of its segment.
  mesh.uvw.reserve(4 * mesh.polygons.size());
  const auto u = [n](int s) { return static_cast<double>(s) / n; };
  const double dv = 1.0 / rings;
  for (int s = 0; s < n; ++s) appendUv(mesh.uvw, {{u(s) + 0.5 / n, 0.0}, {u(s + 1), dv}, {u(s), dv}});
  for (int t = 1; t + 1 < rings; ++t) {
    for (int s = 0; s < n; ++s) appendUv(mesh.uvw, {{u(s), t * dv}, {u(s + 1), t * dv}, {u(s + 1), (t + 1) * dv}, {u(s), (t + 1) * dv}});
  }
  for (int s = 0; s < n; ++s) appendUv(mesh.uvw, {{u(s), 1.0 - dv}, {u(s + 1), 1.0 - dv}, {u(s) + 0.5 / n, 1.0}});
  return mesh;
}

Mesh makeHexahedronSphere(double radius, int segments) {
  const int n = std::max(1, clampSegments(segments, 1) / 4);
  const CubeLattice lattice(n, n, n);
  Mesh mesh;
  mesh.points.reserve(static_cast<std::size_t>(lattice.pointCount()));
  // Equal-angle warp of the cube coordinates (tan of the angle) spreads the points evenly over the
  // sphere instead of crowding them at the cube's corners.
  const auto warp = [n](int i) {
    if (i == 0) return -1.0;
    if (i == n) return 1.0;
    return std::tan(kPi / 2.0 * centred(i, n));
  };
  lattice.forEachPoint([&](int i, int j, int k) {
    mesh.points.push_back(normalize(Vec3{warp(i), warp(j), warp(k)}) * radius);
  });
  lattice.appendPolygons(mesh.polygons, mesh.uvw);
  return mesh;
}

// Faces of a convex solid whose points lie on a sphere around the origin: all triples of points at
// the shortest distance from each other, wound outward.
std::vector<Polygon> nearestTriangles(const std::vector<Vec3>& points) {
  double shortest = INFINITY;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j) shortest = std::min(shortest, length(points[i] - points[j]));
  const double tolerance = shortest * 1e-6;
  const auto isEdge = [&](std::size_t i, std::size_t j) {
    return std::abs(length(points[i] - points[j]) - shortest) <= tolerance;
  };
  std::vector<Polygon> faces;
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      for (std::size_t k = j + 1; k < points.size(); ++k) {
        if (!isEdge(i, j) || !isEdge(j, k) || !isEdge(i, k)) continue;
        Polygon t = triangle(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), static_cast<std::int32_t>(k));
        if (dot(faceNormalUnnormalised(points, t), points[i] + points[j] + points[k]) < 0.0) t = triangle(t.a, t.c, t.b);
        faces.push_back(t);
      }
  return faces;
}

Mesh makeDodecahedron(double radius) {
  // The dual of the icosahedron: one point per icosahedron face (its direction), one pentagon per
  // icosahedron point (the five faces around it, in counter-clockwise order seen from outside).
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<Vec3> ico;
  for (const double a : {-1.0, 1.0})
    for (const double b : {-phi, phi}) {
      ico.push_back({0.0, a, b});
      ico.push_back({a, b, 0.0});
      ico.push_back({b, 0.0, a});
    }
  const std::vector<Polygon> icoFaces = nearestTriangles(ico);
  Mesh mesh;
  for (const Polygon& f : icoFaces) mesh.points.push_back(normalize(ico[f.a] + ico[f.b] + ico[f.c]) * radius);
  for (std::size_t v = 0; v < ico.size(); ++v) {
    const Vec3 axis = normalize(ico[v]);
    const Vec3 t1 = normalize(cross(std::abs(axis.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}, axis));
    const Vec3 t2 = cross(axis, t1);
    std::vector<std::pair<double, std::int32_t>> around;
    for (std::size_t f = 0; f < icoFaces.size(); ++f) {
      const Polygon& face = icoFaces[f];
      const auto vi = static_cast<std::int32_t>(v);
      if (face.a != vi && face.b != vi && face.c != vi) continue;
      const Vec3& p = mesh.points[f];
      around.emplace_back(std::atan2(dot(p, t2), dot(p, t1)), static_cast<std::int32_t>(f));
    }
    assert(around.size() == 5 && "an icosahedron point has five faces");
    std::sort(around.begin(), around.end());
    mesh.polygons.push_back(quad(around[0].second, around[1].second, around[2].second, around[3].second));
    mesh.polygons.push_back(triangle(around[0].second, around[3].second, around[4].second));
  }
  return mesh;
}

}  // namespace

Mesh makeCube(const CubeSettings& settings) {
  const int sx = clampSegments(settings.segmentsX, 1);
  const int sy = clampSegments(settings.segmentsY, 1);
  const int sz = clampSegments(settings.segmentsZ, 1);
  const Vec3 size{clampLength(settings.size.x), clampLength(settings.size.y), clampLength(settings.size.z)};
  const CubeLattice lattice(sx, sy, sz);
  Mesh mesh;
  mesh.points.reserve(static_cast<std::size_t>(lattice.pointCount()));
  lattice.forEachPoint([&](int i, int j, int k) {
    mesh.points.push_back({size.x * centred(i, sx), size.y * centred(j, sy), size.z * centred(k, sz)});
  });
  mesh.polygons.reserve(2 * (static_cast<std::size_t>(sx) * sy + static_cast<std::size_t>(sy) * sz +
                             static_cast<std::size_t>(sz) * sx));
  lattice.appendPolygons(mesh.polygons, mesh.uvw);
  return mesh;
}

Mesh makeSphere(const SphereSettings& settings) {
  const double radius = clampLength(settings.radius);
  return settings.type == SphereType::Hexahedron ? makeHexahedronSphere(radius, settings.segments)
                                                 : makeStandardSphere(radius, settings.segments);
}

Mesh makeCylinder(const CylinderSettings& settings) {
  const double radius = clampLength(settings.radius);
  const double height = clampLength(settings.height);
  const int hs = clampSegments(settings.heightSegments, 1);
  const int n = clampSegments(settings.rotationSegments, 3);
  const int cs = clampSegments(settings.capSegments, 1);
  Mesh mesh;
  // Side rings from the bottom (j = 0) to the top (j = hs).
  for (int j = 0; j <= hs; ++j) {
    const double y = j == hs ? height / 2.0 : height * (static_cast<double>(j) / hs - 0.5);
    for (int s = 0; s < n; ++s) mesh.points.push_back(ringPoint(radius, y, s, n));
  }
  for (int j = 0; j < hs; ++j) appendBand(mesh.polygons, (j + 1) * n, j * n, n);
  // The side: u = segment / n round Y, v from the top (0) to the bottom (1). Caps are projected
  // from above (top) and below (bottom) onto the whole texture.
  for (int j = 0; j < hs; ++j) {
    const double top = 1.0 - static_cast<double>(j + 1) / hs, bottom = 1.0 - static_cast<double>(j) / hs;
    for (int s = 0; s < n; ++s) {
      const double u0 = static_cast<double>(s) / n, u1 = static_cast<double>(s + 1) / n;
      appendUv(mesh.uvw, {{u0, top}, {u1, top}, {u1, bottom}, {u0, bottom}});
    }
  }
  if (!settings.caps) return mesh;
  const auto capUv = [&](std::size_t fromPolygon, bool top) {
    for (std::size_t f = fromPolygon; f < mesh.polygons.size(); ++f) {
      const Polygon& p = mesh.polygons[f];
      for (int k = 0; k < 4; ++k) {
        const Vec3& q = mesh.points[p[k]];
        const double x = radius > 0.0 ? q.x / (2.0 * radius) : 0.0, z = radius > 0.0 ? q.z / (2.0 * radius) : 0.0;
        mesh.uvw.push_back({0.5 + (top ? x : -x), 0.5 - z, 0.0});
      }
    }
  };

  // Each cap: the side's end ring, cs - 1 inner rings, then the centre; ring c has radius r·(cs-c)/cs.
  const auto addCap = [&](std::int32_t endRing, double y, bool top) {
    std::int32_t outer = endRing;
    for (int c = 1; c < cs; ++c) {
      const auto inner = static_cast<std::int32_t>(mesh.points.size());
      for (int s = 0; s < n; ++s) mesh.points.push_back(ringPoint(radius * (cs - c) / cs, y, s, n));
      if (top) appendBand(mesh.polygons, inner, outer, n);
      else appendBand(mesh.polygons, outer, inner, n);
      outer = inner;
    }
    const auto centre = static_cast<std::int32_t>(mesh.points.size());
    mesh.points.push_back({0.0, y, 0.0});
    appendFan(mesh.polygons, centre, outer, n, top);
  };
  std::size_t first = mesh.polygons.size();
  addCap(hs * n, height / 2.0, true);
  capUv(first, true);
  first = mesh.polygons.size();
  addCap(0, -height / 2.0, false);
  capUv(first, false);
  return mesh;
}

// Each polygon projected along the axis its normal is closest to, the box of the solid onto the
// whole texture (the faces of a platonic solid have no grid to follow).
static void boxProjectUv(Mesh& mesh, double radius) {
  mesh.uvw.clear();
  mesh.uvw.reserve(4 * mesh.polygons.size());
  const double scale = radius > 0.0 ? 0.5 / radius : 0.0;
  for (const Polygon& p : mesh.polygons) {
    const Vec3 n = faceNormalUnnormalised(mesh.points, p);
    const Vec3 a{std::abs(n.x), std::abs(n.y), std::abs(n.z)};
    for (int k = 0; k < 4; ++k) {
      const Vec3& q = mesh.points[p[k]];
      double u, v;
      if (a.x >= a.y && a.x >= a.z) u = n.x > 0 ? -q.z : q.z, v = q.y;
      else if (a.y >= a.z) u = q.x, v = n.y > 0 ? -q.z : q.z;
      else u = n.z > 0 ? q.x : -q.x, v = q.y;
      mesh.uvw.push_back({0.5 + u * scale, 0.5 + v * scale, 0.0});
    }
  }
}

static Mesh makePlatonicSolid(const PlatonicSettings& settings);

Mesh makePlatonic(const PlatonicSettings& settings) {
  Mesh mesh = makePlatonicSolid(settings);
  if (mesh.uvw.empty()) boxProjectUv(mesh, clampLength(settings.radius));
  return mesh;
}

static Mesh makePlatonicSolid(const PlatonicSettings& settings) {
  const double radius = clampLength(settings.radius);
  Mesh mesh;
  switch (settings.type) {
    case PlatonicType::Tetrahedron:
      mesh.points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
      break;
    case PlatonicType::Hexahedron: {
      Mesh cube = makeCube({Vec3{2, 2, 2}, 1, 1, 1});
      for (Vec3& p : cube.points) p = normalize(p) * radius;
      return cube;
    }
    case PlatonicType::Octahedron:
      mesh.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
      break;
    case PlatonicType::Dodecahedron:
      return makeDodecahedron(radius);
    case PlatonicType::Icosahedron: {
      const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
      for (const double a : {-1.0, 1.0})
        for (const double b : {-phi, phi}) {
          mesh.points.push_back({0.0, a, b});
          mesh.points.push_back({a, b, 0.0});
          mesh.points.push_back({b, 0.0, a});
        }
      break;
    }
  }
  mesh.polygons = nearestTriangles(mesh.points);
  for (Vec3& p : mesh.points) p = normalize(p) * radius;
  return mesh;
}

Mesh makeTorus(const TorusSettings& settings) {
  const double ringRadius = clampLength(settings.ringRadius);
  const double pipeRadius = clampLength(settings.pipeRadius);
  const int n = clampSegments(settings.ringSegments, 3);
  const int m = clampSegments(settings.pipeSegments, 3);
  Mesh mesh;
  mesh.points.reserve(static_cast<std::size_t>(n) * m);
  for (int i = 0; i < n; ++i) {
    const double around = 2.0 * kPi * i / n;
    const Vec3 out{std::cos(around), 0.0, std::sin(around)};
    for (int j = 0; j < m; ++j) {
      const double pipe = 2.0 * kPi * j / m;
      mesh.points.push_back(out * (ringRadius + pipeRadius * std::cos(pipe)) + Vec3{0.0, pipeRadius * std::sin(pipe), 0.0});
    }
  }
  // (i, j) -> (i, j+1) climbs the pipe, (i+1, j) goes round Y; that order faces away from the pipe's axis.
  mesh.polygons.reserve(static_cast<std::size_t>(n) * m);
  const auto at = [m](int i, int j) { return static_cast<std::int32_t>(i * m + j); };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      const int i1 = (i + 1) % n, j1 = (j + 1) % m;
      mesh.polygons.push_back(quad(at(i, j), at(i, j1), at(i1, j1), at(i1, j)));
      // u round the ring, v round the pipe; seams where i or j wraps.
      const double u0 = static_cast<double>(i) / n, u1 = static_cast<double>(i + 1) / n;
      const double v0 = 1.0 - static_cast<double>(j) / m, v1 = 1.0 - static_cast<double>(j + 1) / m;
      appendUv(mesh.uvw, {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    }
  }
  return mesh;
}

Mesh makePlane(const PlaneSettings& settings) {
  const double width = clampLength(settings.width);
  const double height = clampLength(settings.height);
  const int ws = clampSegments(settings.widthSegments, 1);
  const int hs = clampSegments(settings.heightSegments, 1);
  Mesh mesh;
  mesh.points.reserve(static_cast<std::size_t>(ws + 1) * (hs + 1));
  for (int k = 0; k <= hs; ++k)
    for (int i = 0; i <= ws; ++i) mesh.points.push_back({width * centred(i, ws), 0.0, height * centred(k, hs)});
  const auto at = [ws](int i, int k) { return static_cast<std::int32_t>(k * (ws + 1) + i); };
  mesh.polygons.reserve(static_cast<std::size_t>(ws) * hs);
  // U = +Z, V = +X, U × V = +Y.
  for (int i = 0; i < ws; ++i)
    for (int k = 0; k < hs; ++k) {
      mesh.polygons.push_back(quad(at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k)));
      // Seen from above: u along +X, v against +Z.
      const double u0 = static_cast<double>(i) / ws, u1 = static_cast<double>(i + 1) / ws;
      const double v0 = 1.0 - static_cast<double>(k) / hs, v1 = 1.0 - static_cast<double>(k + 1) / hs;
      appendUv(mesh.uvw, {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}});
    }
  return mesh;
}

PrimitiveKind kindOf(const PrimitiveSettings& settings) { return static_cast<PrimitiveKind>(settings.index()); }

std::string_view primitiveName(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Cube: return "cube";
    case PrimitiveKind::Sphere: return "sphere";
    case PrimitiveKind::Cylinder: return "cylinder";
    case PrimitiveKind::Platonic: return "platonic";
    case PrimitiveKind::Torus: return "torus";
    case PrimitiveKind::Plane: return "plane";
  }
  return "unknown";
}

PrimitiveSettings defaultSettings(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Cube: return CubeSettings{};
    case PrimitiveKind::Sphere: return SphereSettings{};
    case PrimitiveKind::Cylinder: return CylinderSettings{};
    case PrimitiveKind::Platonic: return PlatonicSettings{};
    case PrimitiveKind::Torus: return TorusSettings{};
    case PrimitiveKind::Plane: return PlaneSettings{};
  }
  return CubeSettings{};
}

bool isClosed(const PrimitiveSettings& settings) {
  if (const auto* cylinder = std::get_if<CylinderSettings>(&settings)) return cylinder->caps;
  return kindOf(settings) != PrimitiveKind::Plane;
}

Mesh makePrimitive(const PrimitiveSettings& settings) {
  switch (kindOf(settings)) {
    case PrimitiveKind::Cube: return makeCube(std::get<CubeSettings>(settings));
    case PrimitiveKind::Sphere: return makeSphere(std::get<SphereSettings>(settings));
    case PrimitiveKind::Cylinder: return makeCylinder(std::get<CylinderSettings>(settings));
    case PrimitiveKind::Platonic: return makePlatonic(std::get<PlatonicSettings>(settings));
    case PrimitiveKind::Torus: return makeTorus(std::get<TorusSettings>(settings));
    case PrimitiveKind::Plane: return makePlane(std::get<PlaneSettings>(settings));
  }
  return {};
}

}  // namespace standin::geometry
