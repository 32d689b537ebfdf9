// The stand-in host's polygon mesh: points and polygons of four indices, as they cross the host
// boundary.
//
// Representation: a polygon is four int32 point indices a, b, c, d. A triangle repeats its third
// index as the fourth (c == d); anything else is a quad. Larger polygons do not exist here: they are
// split into quads and triangles where they enter the host (import, primitives). Points are float64
// in object space.
//
// Winding: counter-clockwise seen from the side the polygon faces, so for a quad abcd the face
// normal is (b - d) × (c - a) and for a triangle abc it is (b - a) × (c - a); both formulas give the
// same vector for a triangle written as abcc. Closed primitives face outward.
//
// Everything here is plain data and free functions: no global state, safe to call from any thread
// on distinct meshes, and concurrently on the same mesh when only reading.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "standin/util/math.h"

namespace standin::geometry {

struct Polygon {
  std::int32_t a = 0, b = 0, c = 0, d = 0;

  constexpr bool isTriangle() const { return c == d; }
  // 3 for a triangle, 4 for a quad.
  constexpr int cornerCount() const { return isTriangle() ? 3 : 4; }
  // Corner i (0..3) of the polygon; corner 3 of a triangle is its third point again.
  constexpr std::int32_t operator[](int i) const { return i == 0 ? a : (i == 1 ? b : (i == 2 ? c : d)); }
  constexpr bool operator==(const Polygon&) const = default;
};

// A triangle abc as a Polygon (abcc).
constexpr Polygon triangle(std::int32_t a, std::int32_t b, std::int32_t c) { return {a, b, c, c}; }
constexpr Polygon quad(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) { return {a, b, c, d}; }

// Texture coordinates travel with a mesh as one UVW per polygon corner (the host's UVW tag): either
// none, or four per polygon at index 4·polygon + corner (a triangle's fourth is its third again).
// u runs across the texture from its left edge, v down from its top edge (the order of an image's
// rows), both 0..1 over the texture; w is 0. Corners of one point may differ (a seam).
struct Mesh {
  std::vector<Vec3> points;
  std::vector<Polygon> polygons;
  std::vector<Vec3> uvw = {};  // empty, or 4 per polygon

  bool hasUvw() const { return !uvw.empty(); }
};

// Empty when `mesh` can be used as it is; else a message naming the first problem found: a point
// with a NaN or infinite coordinate ("point 3 has a non-finite coordinate (nan, 0, 0)"), or a
// polygon with a negative or out-of-range index ("polygon 5 refers to point 99, but the mesh has
// 8 points"), or UVWs that are not four per polygon or not finite. Points are checked before
// polygons, polygons before UVWs. Degenerate polygons (repeated indices) are valid
// data; the operations that cannot use them say so themselves.
std::string validate(const Mesh& mesh);

// The axis-aligned box around all points (used or not). `empty` is true for a mesh without points;
// min and max are then zero.
struct Bounds {
  Vec3 min, max;
  bool empty = true;

  Vec3 size() const { return max - min; }
  Vec3 center() const { return (min + max) * 0.5; }
};
Bounds boundingBox(std::span<const Vec3> points);
inline Bounds boundingBox(const Mesh& mesh) { return boundingBox(mesh.points); }

// The unnormalised face normal ((b - d) × (c - a)); its length is twice the area for planar polygons.
// Indices must be valid for `points`.
inline Vec3 faceNormalUnnormalised(std::span<const Vec3> points, const Polygon& p) {
  return cross(points[p.b] - points[p.d], points[p.c] - points[p.a]);
}
// The unit face normal; zero for a degenerate polygon.
inline Vec3 faceNormal(std::span<const Vec3> points, const Polygon& p) {
  return normalize(faceNormalUnnormalised(points, p));
}

// The signed volume enclosed by the mesh (each polygon as a fan of triangles from its corner a),
// positive when a closed mesh faces outward. Meaningful only for closed meshes.
double signedVolume(const Mesh& mesh);

// The two triangles of a quad, split along its shorter diagonal (a–c when both are equal), each as
// three point indices with the quad's winding. A triangle gives itself and an empty second
// triangle ({-1, -1, -1}). Shorter-diagonal splitting keeps displaced, non-planar quads from folding
// into long slivers.
std::array<std::array<std::int32_t, 3>, 2> splitQuad(std::span<const Vec3> points, const Polygon& p);

// One placed piece for `join`: a mesh and the transform from its space into the joined mesh's space.
struct JoinPart {
  const Mesh* mesh = nullptr;
  Matrix targetFromPart;
  const std::vector<Vec3>* uvw = nullptr;  // when set, used instead of mesh->uvw (4 per polygon)
};

// The host's join command: all parts in one mesh, points transformed, polygons re-indexed, in
// order. Points are not welded (use weldIdenticalPoints). Transforms with a negative determinant
// (mirrors) reverse the polygon winding so the result still faces the same way as the part did.
// Null meshes are skipped. UVWs go along with their corners; when some parts have them and others
// not, the others' corners get (0, 0, 0).
Mesh join(std::span<const JoinPart> parts);

// Joins points with bit-identical coordinates (0.0 and -0.0 count as equal) into one, the first
// occurrence keeping its place in the order; then removes polygons that collapsed: a quad with one
// pair of equal neighbouring corners becomes a triangle, and a polygon with fewer than three
// distinct corners, or with equal corners that are not neighbours, is dropped. Points that no
// polygon refers to are kept. UVWs follow their corners. Returns the number of polygons dropped.
// Indices must be valid.
std::size_t weldIdenticalPoints(Mesh& mesh);

// `p` with repeated neighbouring corners removed (abbc -> abc as abcc, aabc -> abcc). False when
// fewer than three distinct corners remain or equal corners are not neighbours (abac).
bool canonicalPolygon(const Polygon& p, Polygon& out);
// The same, also telling for each corner of `out` which corner (0..3) of `p` it came from.
bool canonicalPolygon(const Polygon& p, Polygon& out, std::array<int, 4>& fromCorner);

}  // namespace standin::geometry
