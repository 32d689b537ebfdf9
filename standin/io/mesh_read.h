// Reading a mesh file, split in two: the mesh library reads it in a process of its own (a child
// the importer starts and ends), and hands the mesh back to the host's process in a small binary
// reply that the host checks in full before it believes a byte of it. Whatever the library does
// to its own heap, or however long it takes, stays in the child.
//
// Internal to io/: mesh_import.h is the interface the rest of the house uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "standin/geometry/mesh.h"

namespace standin::io::detail {

// A mesh as the file holds it: the file's own axes and unit, its meshes placed by their node
// transforms and joined, polygons as triangles and quads, points not yet welded.
struct FileMesh {
  geometry::Mesh mesh;
  double centimetresPerUnit = 0.0;  // the unit the file says it is in (FBX); 0 when it says none
};

// Reads `path` with the mesh library, in the calling process. Empty on success, else a message
// without the file name. Only the reading process calls it (and the libc++ build, which has no
// library, answers that it cannot).
std::string readMeshWithLibrary(const std::string& path, FileMesh& out);

// Runs `reader` on `path` in a child process whose address space may grow by the memory budget
// and which is stopped after `seconds`; its reply, read back bounded by the budget, is decoded into
// `out`. Empty on success, else a message without the file name: the reader's own, or that the
// child crashed, ran out of time or memory, or answered with a broken reply. [ui] (it forks)
using MeshReader = std::string (*)(const std::string& path, FileMesh& out);
std::string readInChildProcess(const std::string& path, MeshReader reader, int seconds, FileMesh& out);

// The reply of the reading process: a mesh, or a message. `encode*` append to `bytes`.
void encodeMeshReply(const FileMesh& mesh, std::string& bytes);
void encodeProblemReply(std::string_view problem, std::string& bytes);
// Decodes a whole reply. Empty when it holds a well-formed mesh (every count matching the bytes,
// every point finite, every polygon index in range), which is then in `out`; the message of a
// problem reply as it is; else a message saying how the reply is broken.
std::string decodeReply(std::string_view bytes, FileMesh& out);

}  // namespace standin::io::detail
