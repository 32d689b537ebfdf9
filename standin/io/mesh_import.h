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
// The library reads in a process of its own, bounded in memory (the memory budget) and time, so a
// file that crashes or hangs it, or corrupts its heap, ends only that process; the host reports it
// as one message naming the file.
//
// Thread-safe: each call has its own reader.
#pragma once

#include <string>

#include "standin/geometry/mesh.h"
#include "standin/io/space.h"

namespace standin::io {

// Reads `path` into `mesh`. False with one message naming the file when it cannot be read, holds
// no polygons, is broken (for example a polygon referring to a vertex that does not exist), or
// holds a vertex with a NaN or infinite coordinate. `mesh` is left untouched on failure.
// The mesh is in the file's own space (axes, handedness, unit as written), as a reader of the
// format sees it.
bool importMesh(const std::string& path, geometry::Mesh& mesh, std::string& error);

// importMesh, with the mesh converted into host space (space.h): Z mirrored, corners reversed,
// lengths in centimetres from the file's unit (glTF: metres; FBX: the unit it says; every other
// format: `units`).
bool importMeshToHost(const std::string& path, LengthUnit units, geometry::Mesh& mesh, std::string& error);

// The unit of mesh files that do not say theirs, for the scene loader's imports: metres until set
// (the command line's --units). Any thread may read it.
LengthUnit meshFileUnits();
void setMeshFileUnits(LengthUnit units);  // [ui]

}  // namespace standin::io
