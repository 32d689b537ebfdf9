// The host's subdivide command: uniform refinement of a polygon mesh, smooth (Catmull-Clark) or
// linear (bilinear), with creases at hard edges.
//
// Result layout (the host carries selections through it):
//  - Points 0..N-1 of the result are the refined versions of the original points 0..N-1, in the
//    same order (refinement lists each level's points as vertex children first, then face points,
//    then edge points). With smooth == false they keep their exact positions.
//  - Every result polygon is a quad; faceParents[i] is the index of the original polygon that quad
//    lies on.
//  - A mesh with UVWs gives a result with UVWs, refined as face-varying data: smooth inside a UV
//    island, linear along its border, so a seam stays a seam and a cube side stays its square. An n-gon (n = 3 or 4) gives n quads at level 1; every level after that gives four per
//    quad, so the result has (corners of the original) · 4^(levels-1) polygons.
//
// The result size is counted in 64 bits before anything is allocated; a request that would pass
// the memory budget fails with one message instead (see estimateSubdivision). Errors come back in
// the result, never as exceptions.
//
// Pure function of its arguments; safe to call from several threads on different meshes. Each
// thread keeps the refined topology of its last request (the refiner's tables, the last level's
// quads and face parents) and reuses it when the next request has the same polygons, UVW seams,
// creases and settings, so rebuilding one shape with moved points only interpolates again; the
// memory stays held until that thread asks for another topology.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "standin/geometry/mesh.h"

namespace standin::geometry {

struct SubdivisionSettings {
  int levels = 1;      // 0 returns the mesh unchanged; negative fails; at most kMaxSubdivisionLevel
  bool smooth = true;  // Catmull-Clark when true, bilinear (points stay on the original faces) when false
  // Edges whose two polygons' normals are more than this many radians apart become infinitely
  // sharp creases. π (or more, or NaN) means no creases. Only used when smooth.
  double creaseAngle = kPi;
  // Boundary interpolation: 0 none, 1 edges only (boundary edges stay sharp, corners are smoothed
  // along the boundary), 2 edges and corners (boundary corners keep their place). Others act as 1.
  // Uniform refinement places the points of mode 0 as mode 1 does (the difference, boundary faces
  // left out of the limit surface, only matters for limit evaluation); all faces are kept.
  int mode = 1;
  std::uint64_t memoryBudgetBytes = std::uint64_t{4} << 30;
};

inline constexpr int kMaxSubdivisionLevel = 15;

struct SubdivisionResult {
  Mesh mesh;
  std::vector<std::int32_t> faceParents;  // per polygon of `mesh`: its original polygon
  std::string error;                      // empty on success; then mesh and faceParents are empty

  bool ok() const { return error.empty(); }
};

// Counts of a mesh as subdivision sees them.
struct SubdivisionCounts {
  std::uint64_t points = 0;   // all points, used or not
  std::uint64_t edges = 0;    // distinct edges
  std::uint64_t faces = 0;    // polygons
  std::uint64_t corners = 0;  // sum of corners over the polygons (3 per triangle, 4 per quad)
  bool uvw = false;           // the mesh carries UVWs (refined too, about doubling the peak)
};

struct SubdivisionEstimate {
  double points = 0.0;  // of the result (double: exact below 2^53, and it cannot overflow)
  double faces = 0.0;
  double bytes = 0.0;  // peak memory of the refinement plus the result
};

// The result size of refining a mesh with `base` counts `levels` times (levels >= 0):
// level 1 has points + edges + faces points, 2·edges + corners edges and corners faces; each later
// level has V + E + F points, 2E + 4F edges and 4F faces.
SubdivisionEstimate estimateSubdivision(const SubdivisionCounts& base, int levels);

// Checks what can be checked before refining: levels in range, and the estimate of `base` under
// the budget and under the 32-bit index limit. Empty when the request can go ahead.
std::string checkSubdivision(const SubdivisionCounts& base, const SubdivisionSettings& settings);

// The subdivide command. The mesh must be valid (else the error names the problem) and no polygon
// may be degenerate (see canonicalPolygon: repeated neighbouring corners are collapsed, so a quad
// abbc is refined as the triangle abc, but abac or a polygon with under three distinct corners
// fails).
SubdivisionResult subdivide(const Mesh& mesh, const SubdivisionSettings& settings);

}  // namespace standin::geometry
