// Normals for shading and export: per polygon, per point, and per polygon corner (Phong smoothing).
//
// All normals are unit vectors built from unit face normals (every polygon counts the same,
// whatever its area), so a fine strip next to a big face does not pull the normal over. Where
// there is nothing to average (every polygon at a point is degenerate) the normal is +Y, so
// exporters never write a zero normal.
//
// The mesh must be valid (validate()). Pure functions: safe from any thread. cornerNormals works
// on a few threads of its own for large meshes; its result does not depend on how many.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "standin/geometry/mesh.h"

namespace standin::geometry {

// The unit normal of each polygon; zero for a degenerate polygon.
std::vector<Vec3> faceNormals(const Mesh& mesh);

// One normal per point: the normalised sum of the unit face normals of the polygons using it.
// Points in no polygon get +Y.
std::vector<Vec3> pointNormals(const Mesh& mesh);

// Phong smoothing: one normal per polygon corner, four per polygon (index 4·polygon + corner, with
// corners a, b, c, d; a triangle's fourth equals its third). The normal of corner k of polygon f at
// point p is the normalised sum of the unit face normals of the polygons around p whose normal lies
// within `angleLimit` radians of f's normal (f itself always counts). No limit (std::nullopt)
// smooths fully: every corner gets its point normal. A limit of 0 gives flat shading except across
// exactly coplanar polygons (a tolerance of 1e-9 radians absorbs rounding).
std::vector<Vec3> cornerNormals(const Mesh& mesh, std::optional<double> angleLimit);

// The normals of cornerNormals, each distinct (point, normal) once: what exporters write, one
// vertex per entry. `normals` are grouped by point in point order (within a point, in the order
// of the first polygon that has each); cornerNormal[4·polygon + k] is the index of corner k's
// (a triangle's fourth equals its third). Corners of one point share an entry exactly when their
// normals compare equal. Made on up to `threads` threads (0: as cornerNormals chooses) for meshes
// of at least kPhongThreadedPolygons polygons, with the same result for any count. Corners are
// numbered in int32: the mesh has fewer than 2^29 polygons.
template <class Normal>
struct PhongNormalsOf {
  std::vector<Normal> normals;
  std::vector<std::int32_t> cornerNormal;
};
using PhongNormals = PhongNormalsOf<Vec3>;
inline constexpr std::size_t kPhongThreadedPolygons = 65536;
PhongNormals phongNormals(const Mesh& mesh, std::optional<double> angleLimit, std::size_t threads = 0);
// The same, each normal rounded to float32 as files hold them (half the memory); entries are the
// same as phongNormals', so two of one point may round to one value.
using Float3 = std::array<float, 3>;
PhongNormalsOf<Float3> phongNormalsFloat(const Mesh& mesh, std::optional<double> angleLimit, std::size_t threads = 0);

// The angle in [0, π] between two unit vectors, accurate also for nearly parallel ones.
double angleBetween(const Vec3& u, const Vec3& v);

}  // namespace standin::geometry
