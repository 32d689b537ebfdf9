// Levels of detail: the rock simplified to fewer triangles, each level about a given share of the
// full mesh's triangles, by edge collapses that keep the remaining points where they were (so
// whatever is attached to a point stays valid) and keep the mesh's borders.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/geometry/mesh.h"

namespace standin::assets {

// The triangles of `mesh` (quads split along their shorter diagonal).
std::size_t triangleCount(const geometry::Mesh& mesh);

// Level `ratio` (0 < ratio <= 1) of `mesh`: a triangle mesh of about ratio × its triangles, with
// only the points it still uses (in their original order) and, when the mesh has UVWs, each corner's
// UVW as it was on the full mesh (seams stay seams). A ratio of 1 gives the triangulated mesh itself. Empty with a message when the mesh is invalid. Pure; any thread.
bool simplify(const geometry::Mesh& mesh, double ratio, geometry::Mesh& out, std::string& error);

}  // namespace standin::assets
