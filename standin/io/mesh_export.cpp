// Format dispatch and the OBJ, PLY and STL writers (GLB and FBX are in their adapter files).
#include "standin/io/mesh_export.h"
#include "standin/io/mesh_bounds.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "standin/geometry/normals.h"
#include "standin/io/mesh_encoders.h"
#include "standin/util/file.h"
#include "standin/util/memory.h"

namespace standin::io {

using geometry::Mesh;
using geometry::Polygon;

namespace {

constexpr MeshFormatInfo kFormats[] = {
    {MeshFormat::Obj, ".obj", "OBJ (text)"},
    {MeshFormat::Ply, ".ply", "PLY (binary)"},
    {MeshFormat::Stl, ".stl", "STL (binary)"},
    {MeshFormat::Glb, ".glb", "glTF 2.0 binary"},
    {MeshFormat::Fbx, ".fbx", "FBX (text)"},
};

constexpr char kGenerator[] = "Korvelin stand-in host";

std::string knownExtensions() {
  std::string list;
  for (const MeshFormatInfo& f : kFormats) {
    if (!list.empty()) list += ", ";
    list += f.extension;
  }
  return list;
}

// The extension of the last path component, with its dot, lower-cased; empty when there is none.
std::string extensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

void appendNumber(std::string& out, double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  out.append(text, ec == std::errc() ? end : text);
}

void appendVec3Text(std::string& out, const char* tag, const Vec3& v) {
  out += tag;
  for (const double c : {v.x, v.y, v.z}) {
    out += ' ';
    appendNumber(out, c);
  }
  out += '\n';
}

std::string encodeObj(const Mesh& mesh, const MeshExportOptions& options, std::string& bytes) {
  std::string out;
  out.reserve(mesh.points.size() * 40 + mesh.polygons.size() * 60);
  out += "# ";
  out += kGenerator;
  out += "\n# ";
  out += std::to_string(mesh.points.size()) + " points, " + std::to_string(mesh.polygons.size()) + " polygons\n";
  for (const Vec3& p : mesh.points) appendVec3Text(out, "v", p);

  detail::SplitVertices split;
  if (options.normals) {
    split = detail::splitByNormal(mesh, geometry::cornerNormals(mesh, options.phongAngle));
    for (const Vec3& n : split.normal) appendVec3Text(out, "vn", n);
  }
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const Polygon& p = mesh.polygons[f];
    out += 'f';
    for (int k = 0; k < p.cornerCount(); ++k) {
      out += ' ';
      out += std::to_string(p[k] + 1);
      if (options.normals) {
        out += "//";
        out += std::to_string(split.cornerVertex[4 * f + static_cast<std::size_t>(k)] + 1);
      }
    }
    out += '\n';
  }
  bytes = std::move(out);
  return {};
}

std::string encodePly(const Mesh& mesh, const MeshExportOptions& options, std::string& bytes) {
  std::string out = "ply\nformat binary_little_endian 1.0\ncomment ";
  out += kGenerator;
  out += "\nelement vertex " + std::to_string(mesh.points.size()) + "\n";
  out += "property float x\nproperty float y\nproperty float z\n";
  if (options.normals) out += "property float nx\nproperty float ny\nproperty float nz\n";
  out += "element face " + std::to_string(mesh.polygons.size()) + "\n";
  out += "property list uchar int vertex_indices\nend_header\n";
  const std::vector<Vec3> normals = options.normals ? geometry::pointNormals(mesh) : std::vector<Vec3>{};
  out.reserve(out.size() + mesh.points.size() * 24 + mesh.polygons.size() * 17);
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    detail::appendVec3F32(out, mesh.points[i]);
    if (options.normals) detail::appendVec3F32(out, normals[i]);
  }
  for (const Polygon& p : mesh.polygons) {
    const int n = p.cornerCount();
    out.push_back(static_cast<char>(n));
    for (int k = 0; k < n; ++k) detail::appendI32(out, p[k]);
  }
  bytes = std::move(out);
  return {};
}

std::string encodeStl(const Mesh& mesh, std::string& bytes) {
  std::string out(80, '\0');
  // The header must not begin with "solid", or readers take the file for text STL.
  std::memcpy(out.data(), kGenerator, sizeof kGenerator - 1);
  std::uint64_t triangles = 0;
  for (const Polygon& p : mesh.polygons) triangles += p.isTriangle() ? 1u : 2u;
  if (triangles > UINT32_MAX) return "the mesh has more triangles than STL can count";
  detail::appendU32(out, static_cast<std::uint32_t>(triangles));
  out.reserve(out.size() + triangles * 50);
  for (const Polygon& p : mesh.polygons) {
    for (const std::array<std::int32_t, 3>& t : geometry::splitQuad(mesh.points, p)) {
      if (t[0] < 0) continue;
      const Vec3& a = mesh.points[t[0]];
      const Vec3& b = mesh.points[t[1]];
      const Vec3& c = mesh.points[t[2]];
      detail::appendVec3F32(out, normalize(cross(b - a, c - a)));
      detail::appendVec3F32(out, a);
      detail::appendVec3F32(out, b);
      detail::appendVec3F32(out, c);
      detail::appendU16(out, 0);
    }
  }
  bytes = std::move(out);
  return {};
}

}  // namespace

namespace detail {

SplitVertices splitByNormal(const Mesh& mesh, const std::vector<Vec3>& cornerNormals) {
  SplitVertices split;
  split.cornerVertex.assign(mesh.polygons.size() * 4, -1);
  // Per point a chain of its vertices: first[point] -> next[vertex] -> ... -> -1.
  std::vector<std::int32_t> first(mesh.points.size(), -1);
  std::vector<std::int32_t> next;
  split.point.reserve(mesh.points.size());
  split.normal.reserve(mesh.points.size());
  next.reserve(mesh.points.size());
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const Polygon& p = mesh.polygons[f];
    for (int k = 0; k < 4; ++k) {
      const std::size_t corner = 4 * f + static_cast<std::size_t>(k);
      const std::int32_t point = p[k];
      const Vec3& n = cornerNormals[corner];
      std::int32_t v = first[point];
      while (v >= 0 && split.normal[v] != n) v = next[v];
      if (v < 0) {
        v = static_cast<std::int32_t>(split.point.size());
        split.point.push_back(point);
        split.normal.push_back(n);
        next.push_back(first[point]);
        first[point] = v;
      }
      split.cornerVertex[corner] = v;
    }
  }
  return split;
}

}  // namespace detail

std::span<const MeshFormatInfo> meshExportFormats() { return kFormats; }

std::optional<MeshFormat> meshFormatForPath(std::string_view path) {
  const std::string ext = extensionOf(path);
  for (const MeshFormatInfo& f : kFormats) {
    if (ext == f.extension) return f.format;
  }
  return std::nullopt;
}

std::string encodeMesh(MeshFormat format, const Mesh& mesh, const MeshExportOptions& options, std::string& bytes) {
  if (std::string problem = checkFiniteForExport(mesh); !problem.empty()) return problem;
  if (std::string problem = util::checkMemoryBudget(exportBytesEstimate(mesh), "writing the mesh"); !problem.empty()) {
    return problem;
  }
  if (std::string problem = geometry::validate(mesh); !problem.empty()) return "the mesh is invalid: " + problem;
  const bool needsPolygons = format == MeshFormat::Stl || format == MeshFormat::Glb || format == MeshFormat::Fbx;
  if (needsPolygons && mesh.polygons.empty()) return "the mesh has no polygons to write";
  switch (format) {
    case MeshFormat::Obj: return encodeObj(mesh, options, bytes);
    case MeshFormat::Ply: return encodePly(mesh, options, bytes);
    case MeshFormat::Stl: return encodeStl(mesh, bytes);
    case MeshFormat::Glb: return detail::encodeGlb(mesh, options, bytes);
    case MeshFormat::Fbx: return detail::encodeFbx(mesh, options, bytes);
  }
  return "unknown mesh format";
}

std::string exportMesh(const std::string& path, const Mesh& mesh, const MeshExportOptions& options) {
  const std::optional<MeshFormat> format = meshFormatForPath(path);
  if (!format) {
    const std::string ext = extensionOf(path);
    return path + ": unknown mesh format " + (ext.empty() ? std::string("(no extension)") : "'" + ext + "'") +
           " (known: " + knownExtensions() + ")";
  }
  std::string bytes;
  if (std::string problem = encodeMesh(*format, mesh, options, bytes); !problem.empty()) {
    return path + ": cannot export: " + problem;
  }
  return util::writeFileAtomically(path, bytes);
}

}  // namespace standin::io
