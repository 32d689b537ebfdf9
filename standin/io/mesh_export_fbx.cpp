// The binary FBX writer (FBX 7.4), the one user of zlib.
//
// Format: after a 27-byte header ("Kaydara FBX Binary  ", 0x00 0x1A 0x00, the version as uint32)
// the file is a tree of node records. A record is its end offset in the file, its property count
// and the byte length of its properties (three uint32 in 7.4), its name (a length byte, then the
// text), the properties, then its child records closed by an empty 13-byte record. A property is
// a type code and its value: 'C' bool byte, 'I' int32, 'L' int64, 'D' float64, 'S' string
// (uint32 length, bytes), and arrays 'i' / 'f' / 'd' (uint32 count, encoding 1 = zlib, uint32
// byte length, the compressed bytes). The top level ends with an empty record and the footer.
//
// Content: the header extension, the global settings that place the file (right-handed, Y up,
// front +Z, X to the right, UnitScaleFactor = centimetres per unit written), the object
// definitions, and per object one Geometry (its points, polygons as point indices with the last
// of each polygon written as -(index + 1), normals and UVs per polygon corner as distinct values
// with an index per corner, one material for all polygons), one Model and one Material, joined by the Connections ("OO": child, parent; a
// model's parent 0 is the scene root).
//
// Memory: records are laid out in memory with every large array already compressed (the arrays
// are produced in slices, so no whole uncompressed array exists), then written. Each array's
// slices are made and compressed on several threads at once; each thread only reads the object and
// writes its own slice.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "standin/io/mesh_encoders.h"
#include "standin/util/cores.h"

namespace standin::io::detail {

namespace {

constexpr std::uint32_t kVersion = 7400;
constexpr std::size_t kNullRecordBytes = 13;  // three uint32 and the name length, all zero

// A property's bytes: its type code and value, ready to write.
std::string propI32(std::int32_t v) {
  std::string s(1, 'I');
  appendI32(s, v);
  return s;
}
std::string propI64(std::int64_t v) {
  std::string s(1, 'L');
  appendU64(s, static_cast<std::uint64_t>(v));
  return s;
}
std::string propF64(double v) {
  std::string s(1, 'D');
  appendF64(s, v);
  return s;
}
std::string propBool(bool v) { return std::string{'C', v ? 'T' : 'F'}; }
std::string propString(std::string_view v) {
  std::string s(1, 'S');
  appendU32(s, static_cast<std::uint32_t>(v.size()));
  s += v;
  return s;
}
// An object's name and class as FBX keeps them: "name\0\1Class".
std::string propName(std::string_view name, std::string_view type) {
  std::string v(name);
  v.push_back('\0');
  v.push_back('\1');
  v += type;
  return propString(v);
}

// A compressed array property, made by a producer that appends the elements [begin, end) in
// slices. False when zlib fails.
//
// The zlib stream is made of independent pieces, as parallel compressors make it: each slice of
// elements is deflated on its own (raw deflate, ended on a byte boundary by a sync flush, the last
// one finished), so several threads compress at once; the pieces follow the two-byte zlib header
// in order, and the Adler-32 of the whole is combined from theirs. Any zlib reader inflates it as
// one stream.
using Producer = std::function<void(std::string& slice, std::size_t begin, std::size_t end)>;
//
// `level` is zlib's: Z_BEST_SPEED for arrays deflate shrinks well (indices, UVs), Z_NO_COMPRESSION
// for float coordinates, which the fastest level shrinks by a quarter at most at many times the
// cost of the rest of the file (stored blocks are still a zlib stream with its checksum).
bool compressedArray(char type, std::size_t count, const Producer& produce, std::string& out,
                     int level = Z_BEST_SPEED) {
  out.clear();
  out.push_back(type);
  appendU32(out, static_cast<std::uint32_t>(count));
  appendU32(out, 1);  // zlib
  const std::size_t lengthAt = out.size();
  appendU32(out, 0);  // compressed length, filled in below
  out.push_back('\x78');  // deflate, 32 KiB window
  out.push_back('\x01');  // fastest level; (0x78 << 8 | 0x01) is a multiple of 31
  constexpr std::size_t kSliceElements = 1 << 17;
  const std::size_t slices = std::max<std::size_t>(1, (count + kSliceElements - 1) / kSliceElements);
  const std::size_t threads = std::min<std::size_t>(slices, std::clamp<std::size_t>(static_cast<std::size_t>(util::usableCores()), 1, 8));
  struct Piece {
    std::string raw, packed;
    uLong adler = 1;
    bool ok = true;
  };
  std::vector<Piece> pieces(threads);
  uLong adler = adler32(0L, Z_NULL, 0);
  bool ok = true;
  for (std::size_t first = 0; first < slices && ok; first += threads) {
    const auto work = [&](std::size_t t) {
      Piece& piece = pieces[t];
      const std::size_t slice = first + t;
      piece.raw.clear();
      piece.packed.clear();
      if (slice >= slices) return;
      const std::size_t begin = slice * kSliceElements, end = std::min(count, begin + kSliceElements);
      if (begin < end) produce(piece.raw, begin, end);
      piece.adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(piece.raw.data()),
                            static_cast<uInt>(piece.raw.size()));
      z_stream z{};
      piece.ok = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
      if (!piece.ok) return;
      piece.packed.resize(deflateBound(&z, static_cast<uLong>(piece.raw.size())) + 16);
      z.next_in = reinterpret_cast<Bytef*>(piece.raw.data());
      z.avail_in = static_cast<uInt>(piece.raw.size());
      z.next_out = reinterpret_cast<Bytef*>(piece.packed.data());
      z.avail_out = static_cast<uInt>(piece.packed.size());
      const bool last = slice + 1 == slices;
      const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
      piece.ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0);
      piece.packed.resize(piece.packed.size() - z.avail_out);
      deflateEnd(&z);
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work, t);
    work(0);
    for (std::thread& w : workers) w.join();
    for (std::size_t t = 0; t < threads && first + t < slices; ++t) {
      ok = ok && pieces[t].ok;
      out += pieces[t].packed;
      adler = adler32_combine(adler, pieces[t].adler, static_cast<z_off_t>(pieces[t].raw.size()));
    }
  }
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((adler >> (8 * i)) & 0xffu));  // big-endian
  const auto length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xffu);
  return ok;
}

// A node record before it is laid out. Children are a list so that a reference to one stays good
// while its parent takes more.
struct Node {
  std::string name;
  std::vector<std::string> properties;
  std::list<Node> children;

  Node& add(std::string childName, std::vector<std::string> props = {}) {
    children.push_back({std::move(childName), std::move(props), {}});
    return children.back();
  }
  std::uint64_t size() const {
    std::uint64_t bytes = 13 + name.size();
    for (const std::string& p : properties) bytes += p.size();
    if (!children.empty()) {
      for (const Node& c : children) bytes += c.size();
      bytes += kNullRecordBytes;
    }
    return bytes;
  }
};

void writeNode(const Node& node, std::uint64_t start, Output& out) {
  std::uint64_t propertyBytes = 0;
  for (const std::string& p : node.properties) propertyBytes += p.size();
  std::string& b = out.buffer();
  appendU32(b, static_cast<std::uint32_t>(start + node.size()));
  appendU32(b, static_cast<std::uint32_t>(node.properties.size()));
  appendU32(b, static_cast<std::uint32_t>(propertyBytes));
  b.push_back(static_cast<char>(node.name.size()));
  b += node.name;
  // Large properties (the arrays) go straight to the file after what is buffered.
  for (const std::string& p : node.properties) out.write(p);
  std::uint64_t at = start + 13 + node.name.size() + propertyBytes;
  for (const Node& c : node.children) {
    writeNode(c, at, out);
    at += c.size();
  }
  if (!node.children.empty()) b.append(kNullRecordBytes, '\0');
}

// "P" entries of a Properties70 block.
void addP(Node& props, std::string_view name, std::string_view type, std::string_view label, std::string_view flags,
          std::vector<std::string> values) {
  std::vector<std::string> p = {propString(name), propString(type), propString(label), propString(flags)};
  for (std::string& v : values) p.push_back(std::move(v));
  props.add("P", std::move(p));
}

// The arrays of one object's Geometry, each a finished property.
struct GeometryArrays {
  std::string vertices, polygonVertexIndex, normals, normalsIndex, uv, uvIndex;
  bool ok = true;
};

GeometryArrays geometryArrays(const ExportObject& object, const MeshExportOptions& options, const FileSpace& space) {
  const geometry::Mesh& mesh = object.mesh;
  GeometryArrays a;
  // Per polygon-vertex in file order (each polygon's corners reversed with the mirror): its host
  // corner 4·polygon + k, and whether it ends its polygon.
  std::vector<std::uint32_t> hostCornerOf;
  hostCornerOf.reserve(4 * mesh.polygons.size());
  for (std::size_t f = 0; f < mesh.polygons.size(); ++f) {
    const int n = mesh.polygons[f].cornerCount();
    for (int k = 0; k < n; ++k) {
      std::uint32_t corner = static_cast<std::uint32_t>(4 * f) + static_cast<std::uint32_t>(hostCorner(k, n));
      if (k == n - 1) corner |= 0x80000000u;  // the polygon's last
      hostCornerOf.push_back(corner);
    }
  }
  const std::size_t corners = hostCornerOf.size();
  constexpr std::uint32_t kCornerMask = 0x7fffffffu;
  const auto pointOf = [&](std::uint32_t corner) { return mesh.polygons[corner / 4][static_cast<int>(corner % 4)]; };
  // Normals and UVs as lists of distinct values with an index per polygon-vertex.
  // The normals and their split on a thread of their own while the UVs are split.
  std::vector<Vec3> normals;
  SplitVertices ns, uvs;
  std::thread normalWork([&] {
    normals = objectNormals(object, options);
    if (!normals.empty()) ns = splitCorners(mesh, normals, {});
  });
  if (mesh.hasUvw()) uvs = splitCorners(mesh, {}, mesh.uvw);
  normalWork.join();
  std::vector<std::function<bool()>> jobs;
  jobs.emplace_back([&] {
    return compressedArray('d', 3 * mesh.points.size(), [&](std::string& s, std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) {
        const Vec3 p = space.point(mesh.points[i / 3]);
        appendF64(s, i % 3 == 0 ? p.x : (i % 3 == 1 ? p.y : p.z));
      }
    }, a.vertices, Z_NO_COMPRESSION);
  });
  jobs.emplace_back([&] {
    return compressedArray('i', corners, [&](std::string& s, std::size_t b, std::size_t e) {
      for (std::size_t i = b; i < e; ++i) {
        const std::uint32_t c = hostCornerOf[i];
        const std::int32_t point = pointOf(c & kCornerMask);
        appendI32(s, (c & ~kCornerMask) != 0 ? -(point + 1) : point);
      }
    }, a.polygonVertexIndex);
  });
  if (!normals.empty()) {
    jobs.emplace_back([&] {
      return compressedArray('f', 3 * ns.corner.size(), [&](std::string& s, std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
          const Vec3 n = space.normal(normals[static_cast<std::size_t>(ns.corner[i / 3])]);
          appendF32(s, i % 3 == 0 ? n.x : (i % 3 == 1 ? n.y : n.z));
        }
      }, a.normals, Z_NO_COMPRESSION);
    });
    jobs.emplace_back([&] {
      return compressedArray('i', corners, [&](std::string& s, std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) appendI32(s, ns.cornerVertex[hostCornerOf[i] & kCornerMask]);
      }, a.normalsIndex);
    });
  }
  if (mesh.hasUvw()) {
    jobs.emplace_back([&] {
      return compressedArray('f', 2 * uvs.corner.size(), [&](std::string& s, std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
          const auto uv = space.uv(mesh.uvw[static_cast<std::size_t>(uvs.corner[i / 2])]);
          appendF32(s, uv[i % 2]);
        }
      }, a.uv);
    });
    jobs.emplace_back([&] {
      return compressedArray('i', corners, [&](std::string& s, std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) appendI32(s, uvs.cornerVertex[hostCornerOf[i] & kCornerMask]);
      }, a.uvIndex);
    });
  }
  // One array after another: each compresses on several threads of its own.
  for (const std::function<bool()>& job : jobs) a.ok = job() && a.ok;
  return a;
}

}  // namespace

std::string encodeFbxBinary(std::span<const ExportObject> objects, const MeshExportOptions& options, Output& out) {
  const FileSpace space = fileSpaceOf(MeshFormat::Fbx, options);
  const MaterialTable table = materialTable(objects);
  std::list<Node> top;

  Node& header = top.emplace_back(Node{"FBXHeaderExtension", {}, {}});
  header.add("FBXHeaderVersion", {propI32(1003)});
  header.add("FBXVersion", {propI32(static_cast<std::int32_t>(kVersion))});
  header.add("Creator", {propString("Korvelin stand-in host")});
  top.push_back({"Creator", {propString("Korvelin stand-in host")}, {}});

  Node& global = top.emplace_back(Node{"GlobalSettings", {}, {}});
  global.add("Version", {propI32(1000)});
  Node& gp = global.add("Properties70");
  const double unit = 1.0 / space.scale;  // centimetres per unit written
  addP(gp, "UpAxis", "int", "Integer", "", {propI32(1)});
  addP(gp, "UpAxisSign", "int", "Integer", "", {propI32(1)});
  addP(gp, "FrontAxis", "int", "Integer", "", {propI32(2)});
  addP(gp, "FrontAxisSign", "int", "Integer", "", {propI32(1)});
  addP(gp, "CoordAxis", "int", "Integer", "", {propI32(0)});
  addP(gp, "CoordAxisSign", "int", "Integer", "", {propI32(1)});
  addP(gp, "OriginalUpAxis", "int", "Integer", "", {propI32(1)});
  addP(gp, "OriginalUpAxisSign", "int", "Integer", "", {propI32(1)});
  addP(gp, "UnitScaleFactor", "double", "Number", "", {propF64(unit)});
  addP(gp, "OriginalUnitScaleFactor", "double", "Number", "", {propF64(unit)});

  // Baked maps: one Texture and one Video (the file) per map, linked to the material's property.
  struct MapLink {
    std::size_t material;
    std::string file;
    const char* property;
  };
  std::vector<MapLink> mapLinks;
  for (std::size_t m = 0; m < table.materials.size(); ++m) {
    const ExportMaterial::Maps& maps = table.materials[m].maps;
    if (!maps.baseColour.empty()) mapLinks.push_back({m, maps.baseColour, "DiffuseColor"});
    if (!maps.normal.empty()) mapLinks.push_back({m, maps.normal, "NormalMap"});
  }

  Node& definitions = top.emplace_back(Node{"Definitions", {}, {}});
  definitions.add("Version", {propI32(100)});
  definitions.add("Count", {propI32(static_cast<std::int32_t>(2 * objects.size() + table.materials.size() +
                                                             2 * mapLinks.size()))});
  for (const auto& [type, count] : {std::pair<const char*, std::size_t>{"Model", objects.size()},
                                    {"Geometry", objects.size()},
                                    {"Material", table.materials.size()},
                                    {"Texture", mapLinks.size()},
                                    {"Video", mapLinks.size()}}) {
    if (count == 0 && (std::string_view(type) == "Texture" || std::string_view(type) == "Video")) continue;
    definitions.add("ObjectType", {propString(type)}).add("Count", {propI32(static_cast<std::int32_t>(count))});
  }

  // Ids: models from 1000000, geometries from 2000000, materials from 3000000.
  Node& objectsNode = top.emplace_back(Node{"Objects", {}, {}});
  Node& connections = top.emplace_back(Node{"Connections", {}, {}});
  for (std::size_t m = 0; m < table.materials.size(); ++m) {
    const auto id = static_cast<std::int64_t>(3000000 + m);
    Node& material = objectsNode.add("Material", {propI64(id), propName(table.materials[m].name, "Material"), propString("")});
    material.add("Version", {propI32(102)});
    material.add("ShadingModel", {propString("phong")});
    material.add("MultiLayer", {propI32(0)});
    Node& mp = material.add("Properties70");
    const Vec3& c = table.materials[m].baseColour;
    addP(mp, "DiffuseColor", "Color", "", "A", {propF64(c.x), propF64(c.y), propF64(c.z)});
    addP(mp, "DiffuseFactor", "Number", "", "A", {propF64(1.0)});
  }
  // Ids: textures from 4000000, their videos from 5000000.
  for (std::size_t k = 0; k < mapLinks.size(); ++k) {
    const MapLink& link = mapLinks[k];
    const auto textureId = static_cast<std::int64_t>(4000000 + k), videoId = static_cast<std::int64_t>(5000000 + k);
    Node& video = objectsNode.add("Video", {propI64(videoId), propName(link.file, "Video"), propString("Clip")});
    video.add("Type", {propString("Clip")});
    addP(video.add("Properties70"), "Path", "KString", "XRefUrl", "", {propString(link.file)});
    video.add("UseMipMap", {propI32(0)});
    video.add("Filename", {propString(link.file)});
    video.add("RelativeFilename", {propString(link.file)});
    Node& texture = objectsNode.add("Texture", {propI64(textureId), propName(link.file, "Texture"), propString("")});
    texture.add("Type", {propString("TextureVideoClip")});
    texture.add("Version", {propI32(202)});
    texture.add("TextureName", {propName(link.file, "Texture")});
    texture.add("Media", {propName(link.file, "Video")});
    texture.add("FileName", {propString(link.file)});
    texture.add("RelativeFilename", {propString(link.file)});
    texture.add("ModelUVTranslation", {propF64(0.0), propF64(0.0)});
    texture.add("ModelUVScaling", {propF64(1.0), propF64(1.0)});
    texture.add("Texture_Alpha_Source", {propString("None")});
    texture.add("Cropping", {propI32(0), propI32(0), propI32(0), propI32(0)});
    connections.add("C", {propString("OO"), propI64(videoId), propI64(textureId)});
    connections.add("C", {propString("OP"), propI64(textureId), propI64(static_cast<std::int64_t>(3000000 + link.material)),
                          propString(link.property)});
  }
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const ExportObject& object = objects[o];
    const auto modelId = static_cast<std::int64_t>(1000000 + o), geometryId = static_cast<std::int64_t>(2000000 + o);
    const std::string name = objectName(object, o);
    GeometryArrays arrays = geometryArrays(object, options, space);
    if (!arrays.ok) return "compressing the FBX arrays failed";

    Node& geometry = objectsNode.add("Geometry", {propI64(geometryId), propName(name, "Geometry"), propString("Mesh")});
    geometry.add("GeometryVersion", {propI32(124)});
    geometry.add("Vertices", {std::move(arrays.vertices)});
    geometry.add("PolygonVertexIndex", {std::move(arrays.polygonVertexIndex)});
    Node& layer = geometry.add("Layer", {propI32(0)});
    layer.add("Version", {propI32(100)});
    if (!arrays.normals.empty()) {
      Node& n = geometry.add("LayerElementNormal", {propI32(0)});
      n.add("Version", {propI32(101)});
      n.add("Name", {propString("")});
      n.add("MappingInformationType", {propString("ByPolygonVertex")});
      n.add("ReferenceInformationType", {propString("IndexToDirect")});
      n.add("Normals", {std::move(arrays.normals)});
      n.add("NormalsIndex", {std::move(arrays.normalsIndex)});
      Node& e = layer.add("LayerElement");
      e.add("Type", {propString("LayerElementNormal")});
      e.add("TypedIndex", {propI32(0)});
    }
    if (!arrays.uv.empty()) {
      Node& uv = geometry.add("LayerElementUV", {propI32(0)});
      uv.add("Version", {propI32(101)});
      uv.add("Name", {propString("UVMap")});
      uv.add("MappingInformationType", {propString("ByPolygonVertex")});
      uv.add("ReferenceInformationType", {propString("IndexToDirect")});
      uv.add("UV", {std::move(arrays.uv)});
      uv.add("UVIndex", {std::move(arrays.uvIndex)});
      Node& e = layer.add("LayerElement");
      e.add("Type", {propString("LayerElementUV")});
      e.add("TypedIndex", {propI32(0)});
    }
    Node& materialLayer = geometry.add("LayerElementMaterial", {propI32(0)});
    materialLayer.add("Version", {propI32(101)});
    materialLayer.add("Name", {propString("")});
    materialLayer.add("MappingInformationType", {propString("AllSame")});
    materialLayer.add("ReferenceInformationType", {propString("IndexToDirect")});
    std::string zero;
    compressedArray('i', 1, [](std::string& s, std::size_t, std::size_t) { appendI32(s, 0); }, zero);
    materialLayer.add("Materials", {std::move(zero)});
    Node& e = layer.add("LayerElement");
    e.add("Type", {propString("LayerElementMaterial")});
    e.add("TypedIndex", {propI32(0)});

    Node& model = objectsNode.add("Model", {propI64(modelId), propName(name, "Model"), propString("Mesh")});
    model.add("Version", {propI32(232)});
    Node& props = model.add("Properties70");
    addP(props, "DefaultAttributeIndex", "int", "Integer", "", {propI32(0)});
    model.add("Shading", {propBool(true)});
    model.add("Culling", {propString("CullingOff")});

    connections.add("C", {propString("OO"), propI64(modelId), propI64(0)});
    connections.add("C", {propString("OO"), propI64(geometryId), propI64(modelId)});
    connections.add("C", {propString("OO"), propI64(static_cast<std::int64_t>(3000000 + table.ofObject[o])), propI64(modelId)});
  }

  std::uint64_t total = 27;
  for (const Node& n : top) total += n.size();
  if (total > 0xFFFFFF00u) return "the objects are too large for an FBX 7.4 file";

  std::string& b = out.buffer();
  static constexpr char kMagic[] = "Kaydara FBX Binary  ";
  b.append(kMagic, sizeof kMagic - 1);
  b.push_back('\0');
  b.push_back('\x1a');
  b.push_back('\0');
  appendU32(b, kVersion);
  std::uint64_t at = 27;
  for (const Node& n : top) {
    writeNode(n, at, out);
    at += n.size();
  }
  b.append(kNullRecordBytes, '\0');
  // The footer: a 16-byte id, padding to 16 bytes, the version, 120 zero bytes and a fixed
  // 16-byte tail, as readers that check the end of the file expect.
  static constexpr unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                                  0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
  static constexpr unsigned char kFooterTail[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                    0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
  b.append(reinterpret_cast<const char*>(kFooterId), 16);
  const std::uint64_t written = at + kNullRecordBytes + 16;
  b.append((16 - written % 16) % 16, '\0');
  appendU32(b, 0);
  appendU32(b, kVersion);
  b.append(120, '\0');
  b.append(reinterpret_cast<const char*>(kFooterTail), 16);
  return {};
}

}  // namespace standin::io::detail
