// Mesh export: one polygon mesh to a mesh file, in the format the file name's extension names.
//
// Formats (extension, case-insensitive):
//  .obj  OBJ, text. One `v` line per mesh point (points stay shared), quads kept, `vn`
//        normals from Phong smoothing referenced as `f v//vn`. Numbers are written in the shortest
//        form that reads back to the same double.
//  .ply  PLY, binary little-endian. Per-point float positions and normals (plain point normals:
//        PLY has no per-corner normals), quads kept.
//  .stl  STL, binary. Triangles (quads split along the shorter diagonal), each with its face
//        normal; STL has no shared points.
//  .glb  glTF 2.0 binary. Triangles as in STL with float positions and Phong normals. A point
//        becomes one glTF vertex per distinct normal it carries, so it is split only across a
//        hard edge (and never where smoothing gives it one normal).
//  .fbx  FBX 7.5 in its text form, written by the mesh library's exporter. Quads kept, Phong
//        normals per vertex, split as in GLB. (The library's binary FBX does not read back.) The
//        file carries its creation time, so two exports differ in that line.
//
// OBJ and PLY write every point; STL, GLB and FBX (with normals) write only the points polygons
// use, since their vertices come from the polygon corners.
//
// Files are written whole or not at all (a temporary file beside the target, then a rename): a
// failed export leaves an existing file as it was. Functions are pure apart from the file they
// write; any thread may export (different files) at once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "standin/geometry/mesh.h"

namespace standin::io {

enum class MeshFormat { Obj, Ply, Stl, Glb, Fbx };

struct MeshFormatInfo {
  MeshFormat format;
  std::string_view extension;  // with the dot, lower case
  std::string_view name;
};

// Every format exportMesh can write, in the order error messages list them.
std::span<const MeshFormatInfo> meshExportFormats();

// The format for a file name's extension (case-insensitive), or nullopt.
std::optional<MeshFormat> meshFormatForPath(std::string_view path);

struct MeshExportOptions {
  // Phong angle limit in radians for the normals (see geometry::cornerNormals); nullopt smooths
  // fully. Formats with per-point normals only (PLY) and STL's face normals ignore it.
  std::optional<double> phongAngle;
  bool normals = true;  // false writes no normals (STL still has its required face normals)
};

// Encodes `mesh` in `format` into `bytes`. Empty on success, else a message (without a file
// name): an invalid mesh, or no polygons for a format that needs triangles (STL, GLB, FBX).
std::string encodeMesh(MeshFormat format, const geometry::Mesh& mesh, const MeshExportOptions& options,
                       std::string& bytes);

// Writes `mesh` to `path`, choosing the format by its extension. Empty on success, else one
// message naming the file: an unknown extension (listing the known ones), a mesh that cannot be
// written, or a file that cannot be written.
std::string exportMesh(const std::string& path, const geometry::Mesh& mesh, const MeshExportOptions& options = {});

}  // namespace standin::io
