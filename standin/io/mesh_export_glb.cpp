// The GLB writer, the one user of the JSON library in the mesh files.
//
// Layout: one scene whose nodes are the objects, one mesh per node with one triangle primitive,
// one material per distinct material (its base colour, not metallic, fully rough). The binary
// chunk holds, object after object, the float32 positions, the float32 normals, the float32
// texture coordinates (each when written) and the uint32 indices, all 4-byte aligned. Vertices
// are the points split by normal and UV (ObjectTable::vertices), so a smooth surface shares every
// point and a hard edge or UV seam carries one vertex per side. Positions get the min/max the
// format requires, from the float values written. The JSON is made first (it needs every length),
// then the binary chunk is streamed object by object.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "standin/io/mesh_encoders.h"

namespace standin::io::detail {

namespace {

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;   // "BIN\0"
constexpr int kFloat = 5126, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;

struct GlbObject {
  ObjectTable own;                      // made here, without tables made beforehand
  const ObjectTable* table = nullptr;   // its normals (empty without) and vertices
  std::uint64_t indexCount = 0;
  std::vector<std::array<float, 4>> tangents;  // file space, per vertex; only for a normal map
};

// Per-vertex tangents for a normal map, in file space: xyz along +u, w the sign that makes
// cross(normal, xyz)·w point up the image (towards smaller v), the direction the map's green
// channel holds. Each vertex sums the UV frames of the triangles around it, then is made
// perpendicular to its normal.
std::vector<std::array<float, 4>> vertexTangents(const geometry::Mesh& mesh, const ObjectTable& table,
                                                 const FileSpace& space) {
  const SplitVertices& split = table.vertices;
  std::vector<Vec3> sumT(split.point.size()), sumUp(split.point.size());
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const geometry::Polygon& p = mesh.polygons[f];
    const int splits[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int s = 0; s < (p.isTriangle() ? 1 : 2); ++s) {
      const int* k = splits[s];
      const Vec3 p0 = mesh.points[static_cast<std::size_t>(p[k[0]])];
      const Vec3 e1 = mesh.points[static_cast<std::size_t>(p[k[1]])] - p0;
      const Vec3 e2 = mesh.points[static_cast<std::size_t>(p[k[2]])] - p0;
      const Vec3 uv0 = mesh.uvw[4 * f + static_cast<std::size_t>(k[0])];
      const Vec3 uv1 = mesh.uvw[4 * f + static_cast<std::size_t>(k[1])];
      const Vec3 uv2 = mesh.uvw[4 * f + static_cast<std::size_t>(k[2])];
      const double du1 = uv1.x - uv0.x, dv1 = uv1.y - uv0.y, du2 = uv2.x - uv0.x, dv2 = uv2.y - uv0.y;
      const double det = du1 * dv2 - du2 * dv1;
      if (!(std::fabs(det) > 1e-300)) continue;
      const Vec3 dPdu = (e1 * dv2 - e2 * dv1) / det;
      const Vec3 dPdv = (e2 * du1 - e1 * du2) / det;
      for (int i = 0; i < 3; ++i) {
        const auto v = static_cast<std::size_t>(split.cornerVertex[4 * f + static_cast<std::size_t>(k[i])]);
        sumT[v] += normalize(dPdu);
        sumUp[v] += normalize(dPdv) * -1.0;
      }
    }
  }
  std::vector<std::array<float, 4>> out(split.point.size());
  for (std::size_t v = 0; v < out.size(); ++v) {
    const Vec3 n = normalize(space.normal(table.normalAt(static_cast<std::size_t>(split.corner[v]))));
    Vec3 t = space.normal(sumT[v]);
    t = normalize(t - n * dot(n, t));
    if (length(t) == 0.0) {
      // No UV frame here: any direction across the normal keeps the file valid.
      t = normalize(cross(n, std::fabs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}));
    }
    const double w = dot(cross(n, t), space.normal(sumUp[v])) < 0.0 ? -1.0 : 1.0;
    out[v] = {static_cast<float>(t.x), static_cast<float>(t.y), static_cast<float>(t.z), static_cast<float>(w)};
  }
  return out;
}

// The three vertices of each triangle of polygon f, wound for the file (reversed with the mirror).
template <class F>
void forEachTriangle(const geometry::Mesh& mesh, std::size_t f, const SplitVertices& split, F&& emit) {
  const geometry::Polygon& p = mesh.polygons[f];
  for (const std::array<std::int32_t, 3>& t : geometry::splitQuad(mesh.points, p)) {
    if (t[0] < 0) continue;
    std::array<std::uint32_t, 3> v{};
    for (int i = 0; i < 3; ++i) {
      int corner = 0;
      while (p[corner] != t[static_cast<std::size_t>(i)]) ++corner;
      v[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(split.cornerVertex[4 * f + static_cast<std::size_t>(corner)]);
    }
    emit(v[0], v[2], v[1]);
  }
}

}  // namespace

std::string encodeGlb(std::span<const ExportObject> objects, const MeshExportOptions& options,
                      const TableSource& tables, Output& out) {
  using nlohmann::json;
  const FileSpace space = fileSpaceOf(MeshFormat::Glb, options);
  const MaterialTable table = materialTable(objects);

  std::vector<GlbObject> prepared(objects.size());
  json nodes = json::array(), meshes = json::array(), views = json::array(), accessors = json::array();
  json sceneNodes = json::array();
  std::uint64_t offset = 0;
  const auto addView = [&](std::uint64_t length, int target) {
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}});
    offset += length;
    return static_cast<int>(views.size()) - 1;
  };
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const geometry::Mesh& mesh = objects[o].mesh;
    GlbObject& g = prepared[o];
    if (mesh.polygons.empty()) continue;  // nothing to draw: no node
    g.table = &tables.of(o, objects[o], options, Indexing::Together, g.own);
    const SplitVertices& split = g.table->vertices;
    for (const geometry::Polygon& p : mesh.polygons) g.indexCount += p.isTriangle() ? 3u : 6u;
    const std::uint64_t vertexCount = split.point.size();

    std::array<float, 3> lo{}, hi{};
    lo.fill(std::numeric_limits<float>::max());
    hi.fill(std::numeric_limits<float>::lowest());
    for (const std::int32_t point : split.point) {
      const Vec3 p = space.point(mesh.points[static_cast<std::size_t>(point)]);
      const float xyz[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
      for (int i = 0; i < 3; ++i) {
        lo[static_cast<std::size_t>(i)] = std::min(lo[static_cast<std::size_t>(i)], xyz[i]);
        hi[static_cast<std::size_t>(i)] = std::max(hi[static_cast<std::size_t>(i)], xyz[i]);
      }
    }
    json attributes;
    accessors.push_back({{"bufferView", addView(vertexCount * 12, kArrayBuffer)},
                         {"componentType", kFloat},
                         {"count", vertexCount},
                         {"type", "VEC3"},
                         {"min", lo},
                         {"max", hi}});
    attributes["POSITION"] = accessors.size() - 1;
    if (!g.table->normals.empty()) {
      accessors.push_back({{"bufferView", addView(vertexCount * 12, kArrayBuffer)},
                           {"componentType", kFloat},
                           {"count", vertexCount},
                           {"type", "VEC3"}});
      attributes["NORMAL"] = accessors.size() - 1;
    }
    if (mesh.hasUvw()) {
      accessors.push_back({{"bufferView", addView(vertexCount * 8, kArrayBuffer)},
                           {"componentType", kFloat},
                           {"count", vertexCount},
                           {"type", "VEC2"}});
      attributes["TEXCOORD_0"] = accessors.size() - 1;
    }
    if (mesh.hasUvw() && !g.table->normals.empty() && !objects[o].material.maps.normal.empty()) {
      g.tangents = vertexTangents(mesh, *g.table, space);
      accessors.push_back({{"bufferView", addView(vertexCount * 16, kArrayBuffer)},
                           {"componentType", kFloat},
                           {"count", vertexCount},
                           {"type", "VEC4"}});
      attributes["TANGENT"] = accessors.size() - 1;
    }
    accessors.push_back({{"bufferView", addView(g.indexCount * 4, kElementArrayBuffer)},
                         {"componentType", kUnsignedInt},
                         {"count", g.indexCount},
                         {"type", "SCALAR"}});
    const std::string name = objectName(objects[o], o);
    meshes.push_back({{"name", name},
                      {"primitives", json::array({{{"attributes", attributes},
                                                   {"indices", accessors.size() - 1},
                                                   {"material", table.ofObject[o]},
                                                   {"mode", kTriangles}}})}});
    nodes.push_back({{"name", name}, {"mesh", meshes.size() - 1}});
    sceneNodes.push_back(nodes.size() - 1);
  }
  if (offset > std::numeric_limits<std::uint32_t>::max() - 4096) return "the objects are too large for a GLB file";

  // Baked maps are images beside the file, each a texture with one shared sampler (linear,
  // mip-mapped, clamped at the edges).
  json images = json::array(), textures = json::array();
  const auto texture = [&](const std::string& uri) {
    for (std::size_t i = 0; i < images.size(); ++i) {
      if (images[i]["uri"] == uri) return static_cast<int>(i);
    }
    images.push_back({{"uri", uri}});
    textures.push_back({{"source", images.size() - 1}, {"sampler", 0}});
    return static_cast<int>(textures.size()) - 1;
  };
  json materials = json::array();
  for (const ExportMaterial& m : table.materials) {
    const auto c = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const Vec3 factor = m.maps.baseColour.empty() ? m.baseColour : Vec3{1.0, 1.0, 1.0};
    json material = {{"name", m.name},
                     {"pbrMetallicRoughness",
                      {{"baseColorFactor", {c(factor.x), c(factor.y), c(factor.z), 1.0}},
                       {"metallicFactor", 0.0},
                       {"roughnessFactor", 1.0}}}};
    if (!m.maps.baseColour.empty()) material["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", texture(m.maps.baseColour)}};
    if (!m.maps.normal.empty()) material["normalTexture"] = {{"index", texture(m.maps.normal)}};
    if (!m.maps.occlusion.empty()) material["occlusionTexture"] = {{"index", texture(m.maps.occlusion)}};
    materials.push_back(material);
  }
  json document = {
      {"asset", {{"version", "2.0"}, {"generator", "Korvelin stand-in host"}}},
      {"scene", 0},
      {"scenes", json::array({{{"nodes", sceneNodes}}})},
      {"nodes", nodes},
      {"meshes", meshes},
      {"materials", materials},
      {"buffers", json::array({{{"byteLength", offset}}})},
      {"bufferViews", views},
      {"accessors", accessors},
  };
  if (!images.empty()) {
    document["images"] = images;
    document["textures"] = textures;
    document["samplers"] = json::array({{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 33071}, {"wrapT", 33071}}});
  }

  std::string text = document.dump();
  while (text.size() % 4 != 0) text.push_back(' ');
  const std::uint64_t binLength = offset;  // every view is a multiple of 4 bytes
  std::string& b = out.buffer();
  appendU32(b, kGlbMagic);
  appendU32(b, 2);
  appendU32(b, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + binLength));
  appendU32(b, static_cast<std::uint32_t>(text.size()));
  appendU32(b, kChunkJson);
  b += text;
  appendU32(b, static_cast<std::uint32_t>(binLength));
  appendU32(b, kChunkBin);

  for (std::size_t o = 0; o < objects.size(); ++o) {
    const geometry::Mesh& mesh = objects[o].mesh;
    const GlbObject& g = prepared[o];
    if (mesh.polygons.empty()) continue;
    const SplitVertices& split = g.table->vertices;
    const std::size_t vertexCount = split.point.size();
    appendRecords(out, vertexCount, 12, [&](char* at, std::size_t v) {
      return putVec3F32(at, space.point(mesh.points[static_cast<std::size_t>(split.point[v])]));
    });
    if (!g.table->normals.empty()) {
      appendRecords(out, vertexCount, 12, [&](char* at, std::size_t v) {
        return putVec3F32(at, space.normal(g.table->normalAt(static_cast<std::size_t>(split.corner[v]))));
      });
    }
    if (mesh.hasUvw()) {
      appendRecords(out, vertexCount, 8, [&](char* at, std::size_t v) {
        const auto uv = space.uv(mesh.uvw[static_cast<std::size_t>(split.corner[v])]);
        return putF32(putF32(at, uv[0]), uv[1]);
      });
    }
    appendRecords(out, g.tangents.size(), 16, [&](char* at, std::size_t v) {
      for (const float x : g.tangents[v]) at = putF32(at, x);
      return at;
    });
    appendRecords(out, mesh.polygons.size(), 6 * 4, [&](char* at, std::size_t f) {
      forEachTriangle(mesh, f, split, [&](std::uint32_t a, std::uint32_t c, std::uint32_t d) {
        at = putU32(putU32(putU32(at, a), c), d);
      });
      return at;
    });
  }
  return {};
}

}  // namespace standin::io::detail
