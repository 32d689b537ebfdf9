// Mesh export: a list of named objects to a mesh file, in the format the file name's extension
// names, converted from host space into the format's convention (see space.h).
//
// What goes out is a list of ExportObjects, each a mesh in host space with its name, its material,
// its UVWs (when the mesh has them) and the Phong angle its normals follow. Formats that hold
// several objects keep them apart (GLB nodes, FBX models, OBJ `o` groups); PLY and STL have one
// mesh per file, so the objects are joined there.
//
// Formats (extension, case-insensitive):
//  .obj  OBJ, text, with an .mtl beside it naming each material with its base colour. `v` points
//        shared, quads kept, `vt` and `vn` each written once per distinct value and referenced as
//        `f v/vt/vn`. Numbers in the shortest form that reads back to the same float32 (the
//        precision readers keep).
//  .ply  PLY, binary little-endian: one vertex per distinct (point, normal, UV) of a corner, with
//        float position, normal and `s t`; quads kept.
//  .stl  STL, binary. Triangles (quads split along the shorter diagonal), each with its face
//        normal; STL has no shared points, UVs or names.
//  .glb  glTF 2.0 binary, always in metres. One node and mesh per object, triangles, one vertex per
//        distinct (point, normal, UV), a material per distinct material with its base colour.
//  .fbx  FBX 7.4 binary (or text, written by the mesh library, with MeshExportOptions::fbxText):
//        one model per object, quads kept, normals and UVs per polygon corner, a material each;
//        points as float64, normals and UVs as float32.
//        Its axis and unit settings say right-handed Y up and the length unit written.
//
// Normals: per polygon corner from Phong smoothing within the object's angle (smooth inside it,
// split at sharper edges); a corner's point stays one vertex where normal and UV agree.
//
// Files are written whole or not at all (a temporary file beside the target, then a rename; the
// .mtl likewise): a failed export leaves existing files as they were. Functions are pure apart from
// the files they write; any thread may export (different files) at once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/io/space.h"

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

// A material as it goes into a file: its name and base colour (linear RGB, 0..1).
struct ExportMaterial {
  std::string name;  // empty: the object has no material (a default grey one is written)
  Vec3 baseColour{0.8, 0.8, 0.8};
  // Texture maps baked for it, as file names beside the mesh file (relative to it); empty: none.
  // With a base colour map, the map is the colour (baseColour is then only a preview's average).
  struct Maps {
    std::string baseColour, normal, occlusion;
    bool empty() const { return baseColour.empty() && normal.empty() && occlusion.empty(); }
  } maps = {};
};

// One object of the file.
struct ExportObject {
  std::string name;     // the file's object name; empty ones are named "object N" (from 1)
  geometry::Mesh mesh;  // host space; its UVWs, when it has them, are written too
  ExportMaterial material;
  // Phong angle limit in radians (see geometry::cornerNormals); nullopt smooths fully, 0 is flat.
  std::optional<double> phongAngle;
};

struct MeshExportOptions {
  // The Phong angle of exportMesh's one object (ExportObjects carry their own).
  std::optional<double> phongAngle;
  bool normals = true;                   // false writes no normals (STL still has its face normals)
  LengthUnit units = LengthUnit::Metre;  // OBJ, PLY, STL and FBX; glTF is always in metres
  bool fbxText = false;                  // FBX as text, written by the mesh library
  // Threads that format and copy a large file: 0 chooses by the cores this process may run on
  // (at most 8), else this many. The file is the same whatever the number.
  unsigned threads = 0;
};

// The space `format` is written in with `options` (the one conversion; see space.h).
FileSpace fileSpaceOf(MeshFormat format, const MeshExportOptions& options);

// The one check every export passes before any format is written: empty when the objects can be
// written, else a message naming the object (an invalid mesh, no polygons where the format needs
// them, no object at all, more memory than the budget leaves: see exportBytesEstimate).
std::string checkExportObjects(MeshFormat format, std::span<const ExportObject> objects,
                               const MeshExportOptions& options = {});

// The most bytes writing `objects` in `format` holds at once beside the objects themselves: the
// distinct Phong normals and their working arrays, the tables that split points by normal and UV
// (at their largest, a vertex per polygon corner), and the text or bytes on their way to the file.
std::uint64_t exportBytesEstimate(MeshFormat format, std::span<const ExportObject> objects,
                                  const MeshExportOptions& options = {});

// Encodes `objects` in `format` into `bytes` (OBJ: the .obj text only; see encodeObjMaterials).
// Empty on success, else a message without a file name.
std::string encodeObjects(MeshFormat format, std::span<const ExportObject> objects, const MeshExportOptions& options,
                          std::string& bytes);
// The .mtl text for `objects`.
std::string encodeObjMaterials(std::span<const ExportObject> objects);

// Writes `objects` to `path`, choosing the format by its extension (an OBJ also gets its .mtl
// beside it, same base name). Empty on success, else one message naming the file: an unknown
// extension (listing the known ones), objects that cannot be written, or a file that cannot be
// written.
std::string exportObjects(const std::string& path, std::span<const ExportObject> objects,
                          const MeshExportOptions& options = {});

namespace detail {
struct ObjectTable;
}

// The tables every format is written from, made once for objects written to several files (one
// rock as OBJ and as GLB, say): per object its distinct Phong normals and its points split by
// normal, by UV and by both. It refers to the objects, which must outlive it unchanged. Read-only
// once made: several threads may write files from it at once.
class PreparedExport {
 public:
  PreparedExport();
  ~PreparedExport();
  PreparedExport(PreparedExport&&) noexcept;
  PreparedExport& operator=(PreparedExport&&) noexcept;

 private:
  friend std::string prepareExport(std::span<const ExportObject>, const MeshExportOptions&, PreparedExport&);
  friend std::string exportObjects(const std::string&, const PreparedExport&);
  std::span<const ExportObject> objects_;
  MeshExportOptions options_;
  std::vector<detail::ObjectTable> tables_;
};

// Checks `objects` as every export does and makes their tables into `prepared` (options as
// exportObjects takes them). Empty on success, else a message; `prepared` then holds nothing.
std::string prepareExport(std::span<const ExportObject> objects, const MeshExportOptions& options,
                          PreparedExport& prepared);
// Writes the prepared objects to `path` as exportObjects does, with the prepared tables; the file
// is the one exportObjects would write.
std::string exportObjects(const std::string& path, const PreparedExport& prepared);

// One unnamed object holding `mesh`, smoothed by options.phongAngle.
std::string encodeMesh(MeshFormat format, const geometry::Mesh& mesh, const MeshExportOptions& options,
                       std::string& bytes);
std::string exportMesh(const std::string& path, const geometry::Mesh& mesh, const MeshExportOptions& options = {});

}  // namespace standin::io
