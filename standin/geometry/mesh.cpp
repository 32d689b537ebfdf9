/*
 * Checks, measures, joins and welds polygon meshes held as plain point, polygon and UVW arrays.
 * The functions other than validate index those arrays without range checks, so a mesh of unknown
 * origin has to pass validate first. Joining only appends and renumbers, leaving coincident points
 * separate; welding merges them through a hash map, then passes each renumbered polygon to
 * canonicalPolygon, whose corner map tells it which UVWs to carry along. Both keep the rule that
 * UVWs are either absent or exactly four per polygon.
 */
#include "standin/geometry/mesh.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace standin::geometry {

namespace {

std::string formatPoint(const Vec3& v) {
  // Each %g takes at most 13 characters, as in -1.79769e+308, so three of them with the
  // punctuation fit easily.
  char text[128];
  std::snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
  return text;
}

// Bit pattern of a coordinate with -0.0 folded onto 0.0, so welding treats them as one.
std::uint64_t coordinateKey(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

// Equality is on bits, with no tolerance: coordinates that differ by one rounding step stay
// separate points.
struct PointKey {
  std::uint64_t x, y, z;
  bool operator==(const PointKey&) const = default;
};

struct PointKeyHash {
  std::size_t operator()(const PointKey& k) const {
    // 64-bit mix of the three patterns (splitmix64 finaliser on a running combination).
    std::uint64_t h = k.x;
    h ^= k.y + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= k.z + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return static_cast<std::size_t>(h);
  }
};

}  // namespace

std::string validate(const Mesh& mesh) {
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    if (!isFinite(mesh.points[i])) {
      return "point " + std::to_string(i) + " has a non-finite coordinate " + formatPoint(mesh.points[i]);
    }
  }
  // Signed and 64 bits wide, so the comparison with an int32 index involves no unsigned
  // conversion.
  const auto pointCount = static_cast<std::int64_t>(mesh.points.size());
  for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
    const Polygon& p = mesh.polygons[i];
    for (int k = 0; k < 4; ++k) {
      const std::int32_t index = p[k];
      if (index < 0) {
        return "polygon " + std::to_string(i) + " has a negative point index (" + std::to_string(index) + ")";
      }
      if (index >= pointCount) {
        return "polygon " + std::to_string(i) + " refers to point " + std::to_string(index) + ", but the mesh has " +
               std::to_string(pointCount) + " points";
      }
    }
  }
  if (!mesh.uvw.empty() && mesh.uvw.size() != 4 * mesh.polygons.size()) {
    return "the mesh has " + std::to_string(mesh.uvw.size()) + " UVWs, but its " + std::to_string(mesh.polygons.size()) +
           " polygons need " + std::to_string(4 * mesh.polygons.size());
  }
  // The size check above guarantees that i / 4 names an existing polygon; UVW 6, for example, is
  // corner 2 of polygon 1.
  for (std::size_t i = 0; i < mesh.uvw.size(); ++i) {
    if (!isFinite(mesh.uvw[i])) {
      return "corner " + std::to_string(i % 4) + " of polygon " + std::to_string(i / 4) + " has a non-finite UVW " +
             formatPoint(mesh.uvw[i]);
    }
  }
  return {};
}

Bounds boundingBox(std::span<const Vec3> points) {
  Bounds box;
  if (points.empty()) return box;
  // Starting from a real point keeps the origin out of the box when no point lies near it.
  box.min = box.max = points[0];
  for (const Vec3& p : points) {
    box.min = min(box.min, p);
    box.max = max(box.max, p);
  }
  box.empty = false;
  return box;
}

double signedVolume(const Mesh& mesh) {
  // Sum of signed tetrahedra (origin, a, b, c) over the fan triangles of each polygon.
  double volume = 0.0;
  for (const Polygon& p : mesh.polygons) {
    const Vec3& a = mesh.points[p.a];
    const Vec3& b = mesh.points[p.b];
    const Vec3& c = mesh.points[p.c];
    // The triple product is six times the tetrahedron's signed volume, hence the single division
    // at the end. For a = (1,0,0), b = (0,1,0), c = (0,0,1) it is 1, giving 1/6.
    volume += dot(a, cross(b, c));
    if (!p.isTriangle()) volume += dot(a, cross(c, mesh.points[p.d]));
  }
  return volume / 6.0;
}

std::array<std::array<std::int32_t, 3>, 2> splitQuad(std::span<const Vec3> points, const Polygon& p) {
  if (p.isTriangle()) return {{{p.a, p.b, p.c}, {-1, -1, -1}}};
  const Vec3 ac = points[p.c] - points[p.a];
  const Vec3 bd = points[p.d] - points[p.b];
  // Squared lengths order the diagonals without a square root. With a (0,0,0), b (2,-1,0), c
  // (4,0,0), d (2,1,0), bd gives 4 and ac gives 16, so the result is abd and bcd.
  if (dot(bd, bd) < dot(ac, ac)) return {{{p.a, p.b, p.d}, {p.b, p.c, p.d}}};
  return {{{p.a, p.b, p.c}, {p.a, p.c, p.d}}};
}

Mesh join(std::span<const JoinPart> parts) {
  Mesh out;
  std::size_t pointTotal = 0, polygonTotal = 0;
  for (const JoinPart& part : parts) {
    if (part.mesh == nullptr) continue;
    pointTotal += part.mesh->points.size();
    polygonTotal += part.mesh->polygons.size();
  }
  bool anyUvw = false;
  const auto uvwOf = [](const JoinPart& part) -> const std::vector<Vec3>& {
    return part.uvw != nullptr ? *part.uvw : part.mesh->uvw;
  };
  // Decided over all parts before any copying, because one part with UVWs obliges every polygon to
  // have four. The null test must come first, since uvwOf may dereference the mesh.
  for (const JoinPart& part : parts) anyUvw = anyUvw || (part.mesh != nullptr && !uvwOf(part).empty());
  out.points.reserve(pointTotal);
  out.polygons.reserve(polygonTotal);
  if (anyUvw) out.uvw.reserve(4 * polygonTotal);
  for (const JoinPart& part : parts) {
    if (part.mesh == nullptr) continue;
    // Taken before this part's points are appended: after a first part of 8 points, index 2 of the
    // second becomes 10.
    const auto base = static_cast<std::int32_t>(out.points.size());
    const Matrix& m = part.targetFromPart;
    // The determinant of the linear part is negative exactly when the transform flips handedness;
    // translation plays no role.
    const bool mirrored = dot(m.v1, cross(m.v2, m.v3)) < 0.0;
    const std::vector<Vec3>& partUvw = uvwOf(part);
    for (const Vec3& p : part.mesh->points) out.points.push_back(m.apply(p));
    for (std::size_t f = 0; f < part.mesh->polygons.size(); ++f) {
      const Polygon& p = part.mesh->polygons[f];
      Polygon q{p.a + base, p.b + base, p.c + base, p.d + base};
      // Reversed from the first corner, keeping the triangle convention: abcc -> acbb, abcd -> adcb.
      static constexpr int kSame[4] = {0, 1, 2, 3}, kTriangle[4] = {0, 2, 1, 1}, kQuad[4] = {0, 3, 2, 1};
      const int* order = !mirrored ? kSame : (p.isTriangle() ? kTriangle : kQuad);
      out.polygons.push_back({q[order[0]], q[order[1]], q[order[2]], q[order[3]]});
      if (!anyUvw) continue;
      for (int k = 0; k < 4; ++k) {
        // Uses the same corner order as the indices, so a reversed polygon keeps each UVW on its
        // own point.
        out.uvw.push_back(partUvw.empty() ? Vec3{} : partUvw[4 * f + static_cast<std::size_t>(order[k])]);
      }
    }
  }
  return out;
}

// Compacts the corners in order, comparing each with the last one kept, and records its source in
// fromCorner. For aabc it keeps corners 0, 2 and 3, giving abcc with the map 0, 2, 3, 3. On false,
// out is left untouched but fromCorner may already be partly overwritten.
bool canonicalPolygon(const Polygon& p, Polygon& out, std::array<int, 4>& fromCorner) {
  std::int32_t corners[4];
  int count = 0;
  const int n = p.cornerCount();
  for (int k = 0; k < n; ++k) {
    const std::int32_t v = p[k];
    if (count > 0 && corners[count - 1] == v) continue;
    fromCorner[static_cast<std::size_t>(count)] = k;
    corners[count++] = v;
  }
  // Cyclic neighbours: the last corner equal to the first.
  while (count > 1 && corners[count - 1] == corners[0]) --count;
  if (count < 3) return false;
  // Neighbouring repeats are gone by now, so an equal pair here means opposite corners of a quad,
  // as in abac.
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (corners[i] == corners[j]) return false;
    }
  }
  out = count == 3 ? triangle(corners[0], corners[1], corners[2]) : quad(corners[0], corners[1], corners[2], corners[3]);
  // The fourth slot repeats the third, so UVWs copied through the map follow the triangle
  // convention too.
  if (count == 3) fromCorner[3] = fromCorner[2];
  return true;
}

bool canonicalPolygon(const Polygon& p, Polygon& out) {
  std::array<int, 4> ignored{};
  return canonicalPolygon(p, out, ignored);
}

// Builds remap from old to new point indices, then compacts polygons and UVWs in place behind the
// write position kept.
std::size_t weldIdenticalPoints(Mesh& mesh) {
  std::unordered_map<PointKey, std::int32_t, PointKeyHash> firstIndex;
  firstIndex.reserve(mesh.points.size());
  std::vector<std::int32_t> remap(mesh.points.size());
  std::vector<Vec3> welded;
  welded.reserve(mesh.points.size());
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    const Vec3& v = mesh.points[i];
    const PointKey key{coordinateKey(v.x), coordinateKey(v.y), coordinateKey(v.z)};
    // The candidate index is the size before the push, so it is right if the point is new and
    // ignored if the key exists. Points A, B, A give remap 0, 1, 0.
    const auto [it, inserted] = firstIndex.try_emplace(key, static_cast<std::int32_t>(welded.size()));
    if (inserted) welded.push_back(v);
    remap[i] = it->second;
  }
  mesh.points = std::move(welded);

  const bool uvw = mesh.hasUvw();
  std::size_t kept = 0;
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const Polygon& p = mesh.polygons[f];
    Polygon q;
    std::array<int, 4> from{};
    // If points 0 and 3 of quad 0, 1, 2, 3 coincide, it arrives as 0, 1, 2, 0 and leaves as
    // triangle 0, 1, 2, 2. A skipped polygon does not advance kept, so later ones close the gap.
    if (!canonicalPolygon({remap[p.a], remap[p.b], remap[p.c], remap[p.d]}, q, from)) continue;
    if (uvw) {
      // Copied first: kept <= f, so the writes may land on polygon f's own corners.
      const std::array<Vec3, 4> corners{mesh.uvw[4 * f], mesh.uvw[4 * f + 1], mesh.uvw[4 * f + 2], mesh.uvw[4 * f + 3]};
      for (std::size_t k = 0; k < 4; ++k) mesh.uvw[4 * kept + k] = corners[static_cast<std::size_t>(from[k])];
    }
    mesh.polygons[kept++] = q;
  }
  // Must be computed before the resize; quads reduced to triangles are not counted.
  const std::size_t dropped = mesh.polygons.size() - kept;
  mesh.polygons.resize(kept);
  if (uvw) mesh.uvw.resize(4 * kept);
  return dropped;
}

}  // namespace standin::geometry
