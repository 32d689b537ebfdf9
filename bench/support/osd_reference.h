// OpenSubdiv's own uniform refinement of a mesh, the way its tutorials do it: a topology
// descriptor, a refiner, RefineUniform, and position interpolation with double weights into one
// buffer. The reference the subdivision and rock benchmarks measure themselves against, side by side.
#pragma once

#include <cstddef>

#include "standin/geometry/mesh.h"

namespace korvelin::bench {

// Refines `mesh` (quads and triangles) `levels` times, Catmull-Clark with sharp boundary edges as
// the host's subdivide command uses by default; returns the number of points of the finest level
// (0 when the refiner cannot be made).
std::size_t refineWithOpenSubdiv(const standin::geometry::Mesh& mesh, int levels);

}  // namespace korvelin::bench
