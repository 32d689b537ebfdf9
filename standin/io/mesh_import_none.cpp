// Mesh import and the text FBX writer in a build without the mesh library
// (KORVELIN_MESH_IMPORT=OFF, as in the libc++ build: Debian ships the library only built with
// libstdc++): both answer a clear message instead, and nothing is read or written. The binary FBX
// writer does not need the library and stays.
#include <span>
#include <string>

#include "standin/io/mesh_encoders.h"
#include "standin/io/mesh_read.h"

namespace standin::io {

namespace detail {

std::string readMeshWithLibrary(const std::string&, FileMesh&) {
  return "mesh import is not in this build of korvelin (built without the mesh library)";
}

std::string encodeFbxText(std::span<const ExportObject>, const MeshExportOptions&, const TableSource&, Output&) {
  return "text FBX export is not in this build of korvelin (built without the mesh library)";
}

}  // namespace detail
}  // namespace standin::io
