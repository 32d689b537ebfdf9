// Bounds on what mesh files may cost and hold, checked before the mesh library reads a file and
// before a writer encodes a mesh.
#pragma once

#include <cstdint>
#include <string>

#include "standin/geometry/mesh.h"

namespace standin::io {

// The largest mesh file importMesh reads.
constexpr std::uint64_t kMaxMeshFileBytes = std::uint64_t{1} << 30;

// Checks the counts a mesh file's header claims against the file's size (`size` bytes, of which
// `head` are the first ones): a PLY's element counts, a binary STL's triangle count. Empty when
// they fit (or the format has no counts to check), else a message (without the file name).
// glTF's and FBX's counts are checked only with the file at hand (the path form below).
std::string checkMeshHeader(const std::string& extension, const std::string& head, std::uint64_t size);
// The same for the file `path` of `size` bytes: its extension and its first 64 KiB; for glTF its
// JSON, buffers and accessors; for FBX its records and arrays.
std::string checkMeshHeader(const std::string& path, std::uint64_t size);

namespace detail {
// The glTF (.gltf, .glb) and FBX part of checkMeshHeader (mesh_bounds_gltf.cpp): `extension` in
// lower case, with its dot.
std::string checkGltfOrFbxHeader(const std::string& path, const std::string& extension, std::uint64_t size);
}  // namespace detail

// Empty when every point of `mesh` is finite and within what a 32-bit float holds (every format
// reader may narrow to it), else a message naming the first point that is not.
std::string checkFiniteForExport(const geometry::Mesh& mesh);

}  // namespace standin::io
