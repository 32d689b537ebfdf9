// Mesh import and the FBX writer in a build without the mesh library (KORVELIN_MESH_IMPORT=OFF,
// as in the Windows and the libc++ builds, where Debian ships the library only for Linux with
// libstdc++): both answer a clear message instead, and nothing is read or written.
#include <string>

#include "standin/io/mesh_encoders.h"
#include "standin/io/mesh_import.h"

namespace standin::io {

bool importMesh(const std::string& path, geometry::Mesh&, std::string& error) {
  error = path + ": mesh import is not in this build of korvelin (built without the mesh library)";
  return false;
}

namespace detail {

std::string encodeFbx(const geometry::Mesh&, const MeshExportOptions&, std::string&) {
  return "FBX export is not in this build of korvelin (built without the mesh library)";
}

}  // namespace detail
}  // namespace standin::io
