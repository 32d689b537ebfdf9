// Private to standin/io: the pieces the mesh writers share, and the writers that live in their
// library's adapter file (GLB: the JSON library; FBX: the mesh library).
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/io/mesh_export.h"

namespace standin::io::detail {

// Points split by normal: one vertex per distinct (point, normal) pair, in order of first use.
struct SplitVertices {
  std::vector<std::int32_t> point;         // per vertex: its mesh point
  std::vector<Vec3> normal;                // per vertex
  std::vector<std::int32_t> cornerVertex;  // 4 per polygon (as geometry::cornerNormals)
};

// `cornerNormals` as from geometry::cornerNormals (4 per polygon). Normals are compared exactly.
SplitVertices splitByNormal(const geometry::Mesh& mesh, const std::vector<Vec3>& cornerNormals);

// Writers in their adapter files; same contract as encodeMesh. The mesh is valid and has polygons.
std::string encodeGlb(const geometry::Mesh& mesh, const MeshExportOptions& options, std::string& bytes);
std::string encodeFbx(const geometry::Mesh& mesh, const MeshExportOptions& options, std::string& bytes);

inline void appendU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}
inline void appendU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xffu));
  out.push_back(static_cast<char>((v >> 8) & 0xffu));
}
inline void appendI32(std::string& out, std::int32_t v) { appendU32(out, static_cast<std::uint32_t>(v)); }
inline void appendF32(std::string& out, float v) { appendU32(out, std::bit_cast<std::uint32_t>(v)); }
inline void appendVec3F32(std::string& out, const Vec3& v) {
  appendF32(out, static_cast<float>(v.x));
  appendF32(out, static_cast<float>(v.y));
  appendF32(out, static_cast<float>(v.z));
}

}  // namespace standin::io::detail
