// Mesh import: every polygon mesh in a file, as one welded polygon mesh.
//
// Reads whatever the mesh library reads (OBJ, PLY, STL, glTF/GLB, FBX, COLLADA, 3DS, ...). The
// meshes of the file are placed by their node transforms and joined; points with identical
// positions are welded into one (files split points wherever normals or texture coordinates
// differ, and STL never shares them), so the result is watertight where the surface is. Quads
// stay quads; larger polygons are split into a fan of quads (and a last triangle when the count
// is odd), which is exact for the convex polygons files hold. Points and lines are ignored, and
// polygons that collapse when points are welded are dropped.
//
// Thread-safe: each call has its own reader.
#pragma once

#include <string>

#include "standin/geometry/mesh.h"

namespace standin::io {

// Reads `path` into `mesh`. False with one message naming the file when it cannot be read, holds
// no polygons, is broken (for example a polygon referring to a vertex that does not exist), or
// holds a vertex with a NaN or infinite coordinate. `mesh` is left untouched on failure.
bool importMesh(const std::string& path, geometry::Mesh& mesh, std::string& error);

}  // namespace standin::io
