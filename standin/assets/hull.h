// A convex collision hull of a rock: a closed triangle mesh, facing outward, that contains every
// point of the rock. Within a triangle limit it is the exact convex hull; past the limit it is the
// tightest polytope of fewer support planes (planes through the rock's outermost points in evenly
// spread directions), which still contains every point and has at most the allowed triangles.
#pragma once

#include <cstddef>
#include <string>

#include "standin/geometry/mesh.h"

namespace standin::assets {

// The hull of `mesh`'s points with at most `maxTriangles` triangles (at least 20). False with a
// message when the points span no volume (fewer than four, or all in a plane). Pure; any thread.
bool convexHull(const geometry::Mesh& mesh, std::size_t maxTriangles, geometry::Mesh& hull, std::string& error);

}  // namespace standin::assets
