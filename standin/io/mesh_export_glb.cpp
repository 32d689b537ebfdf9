// The GLB writer, the one user of the JSON library in the mesh files.
//
// Layout: one scene, one node, one mesh with one triangle primitive. The binary chunk holds the
// float32 positions, the float32 normals (when written) and the uint32 indices, each 4-byte
// aligned. Vertices are the points split by normal (detail::splitByNormal), so a smooth surface
// shares every point and a hard edge carries one vertex per side. Positions get the min/max the
// format requires, computed from the float values written.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

#include "standin/geometry/normals.h"
#include "standin/io/mesh_encoders.h"

namespace standin::io::detail {

namespace {

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;   // "BIN\0"
constexpr int kFloat = 5126, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;

void padTo4(std::string& s, char fill) {
  while (s.size() % 4 != 0) s.push_back(fill);
}

}  // namespace

std::string encodeGlb(const geometry::Mesh& mesh, const MeshExportOptions& options, std::string& bytes) {
  // Vertices: split by Phong normal, or one per point without normals.
  SplitVertices split;
  if (options.normals) {
    split = splitByNormal(mesh, geometry::cornerNormals(mesh, options.phongAngle));
  } else {
    split.point.resize(mesh.points.size());
    for (std::size_t i = 0; i < mesh.points.size(); ++i) split.point[i] = static_cast<std::int32_t>(i);
    split.cornerVertex.resize(mesh.polygons.size() * 4);
    for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
      for (int k = 0; k < 4; ++k) split.cornerVertex[4 * f + static_cast<std::size_t>(k)] = mesh.polygons[f][k];
    }
  }
  const std::size_t vertexCount = split.point.size();

  std::string bin;
  std::array<float, 3> lo{}, hi{};
  lo.fill(std::numeric_limits<float>::max());
  hi.fill(std::numeric_limits<float>::lowest());
  for (const std::int32_t point : split.point) {
    const Vec3& p = mesh.points[point];
    const float xyz[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], xyz[i]);
      hi[i] = std::max(hi[i], xyz[i]);
      appendF32(bin, xyz[i]);
    }
  }
  const std::size_t positionBytes = bin.size();
  for (const Vec3& n : split.normal) appendVec3F32(bin, n);
  const std::size_t normalBytes = bin.size() - positionBytes;

  std::size_t indexCount = 0;
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const geometry::Polygon& p = mesh.polygons[f];
    // splitQuad names mesh points; map each back to this polygon's corner to find its vertex.
    for (const std::array<std::int32_t, 3>& t : geometry::splitQuad(mesh.points, p)) {
      if (t[0] < 0) continue;
      for (const std::int32_t point : t) {
        int corner = 0;
        while (p[corner] != point) ++corner;
        appendU32(bin, static_cast<std::uint32_t>(split.cornerVertex[4 * f + static_cast<std::size_t>(corner)]));
        ++indexCount;
      }
    }
  }
  const std::size_t indexBytes = bin.size() - positionBytes - normalBytes;
  if (vertexCount > std::numeric_limits<std::uint32_t>::max() || bin.size() > std::numeric_limits<std::uint32_t>::max()) {
    return "the mesh is too large for a GLB file";
  }

  using nlohmann::json;
  json attributes = {{"POSITION", 0}};
  json views = json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positionBytes}, {"target", kArrayBuffer}}});
  json accessors = json::array({{{"bufferView", 0},
                                 {"componentType", kFloat},
                                 {"count", vertexCount},
                                 {"type", "VEC3"},
                                 {"min", lo},
                                 {"max", hi}}});
  if (options.normals) {
    attributes["NORMAL"] = 1;
    views.push_back({{"buffer", 0}, {"byteOffset", positionBytes}, {"byteLength", normalBytes}, {"target", kArrayBuffer}});
    accessors.push_back({{"bufferView", 1}, {"componentType", kFloat}, {"count", vertexCount}, {"type", "VEC3"}});
  }
  const int indexView = static_cast<int>(views.size());
  views.push_back({{"buffer", 0},
                   {"byteOffset", positionBytes + normalBytes},
                   {"byteLength", indexBytes},
                   {"target", kElementArrayBuffer}});
  accessors.push_back({{"bufferView", indexView}, {"componentType", kUnsignedInt}, {"count", indexCount}, {"type", "SCALAR"}});
  const int indexAccessor = static_cast<int>(accessors.size()) - 1;

  const json document = {
      {"asset", {{"version", "2.0"}, {"generator", "Korvelin stand-in host"}}},
      {"scene", 0},
      {"scenes", json::array({{{"nodes", json::array({0})}}})},
      {"nodes", json::array({{{"mesh", 0}}})},
      {"meshes", json::array({{{"primitives", json::array({{{"attributes", attributes},
                                                             {"indices", indexAccessor},
                                                             {"mode", kTriangles}}})}}})},
      {"buffers", json::array({{{"byteLength", bin.size()}}})},
      {"bufferViews", views},
      {"accessors", accessors},
  };

  std::string text = document.dump();
  padTo4(text, ' ');
  padTo4(bin, '\0');
  std::string out;
  out.reserve(12 + 8 + text.size() + 8 + bin.size());
  appendU32(out, kGlbMagic);
  appendU32(out, 2);
  appendU32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  appendU32(out, static_cast<std::uint32_t>(text.size()));
  appendU32(out, kChunkJson);
  out += text;
  appendU32(out, static_cast<std::uint32_t>(bin.size()));
  appendU32(out, kChunkBin);
  out += bin;
  bytes = std::move(out);
  return {};
}

}  // namespace standin::io::detail
