// The binary FBX writer (FBX 7.4).
//
// Format: after a 27-byte header ("Kaydara FBX Binary  ", 0x00 0x1A 0x00, the version as uint32)
// the file is a tree of node records. A record is its end offset in the file, its property count
// and the byte length of its properties (three uint32 in 7.4), its name (a length byte, then the
// text), the properties, then its child records closed by an empty 13-byte record. A property is
// a type code and its value: 'C' bool byte, 'I' int32, 'L' int64, 'D' float64, 'S' string
// (uint32 length, bytes), and arrays 'i' / 'f' / 'd' (uint32 count, uint32 encoding, uint32 byte
// length, the elements; encoding 0 is raw, 1 zlib). The top level ends with an empty record and
// the footer.
//
// Content: the header extension, the global settings that place the file (right-handed, Y up,
// front +Z, X to the right, UnitScaleFactor = centimetres per unit written), the object
// definitions, and per object one Geometry (its points, polygons as point indices with the last
// of each polygon written as -(index + 1), normals and UVs per polygon corner as distinct values
// with an index per corner, one material for all polygons), one Model and one Material, joined by
// the Connections ("OO": child, parent; a model's parent 0 is the scene root).
//
// Memory and time: arrays are written raw, so every record's length is known before any element
// is made; records are laid out in memory without their arrays, and each array is produced from
// the mesh and its normal and UV tables straight into the file as its record is written. No copy
// of an array is held whole.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "standin/io/mesh_encoders.h"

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

// A record's property: its bytes, or for an array its head (type code, count, encoding 0 = raw,
// byte length) and its elements, streamed into the file when the record is written.
struct Property {
  Property(std::string b) : bytes(std::move(b)) {}  // NOLINT: every small property is its bytes
  std::string bytes;
  std::uint64_t bodyBytes = 0;
  std::function<void(Output&)> body;
  std::uint64_t size() const { return bytes.size() + bodyBytes; }
};

// An array of `count` elements of `elementBytes` each, written raw by `body` when its record is.
// Raw, not deflated: deflate at its fastest level costs about as much as the rest of the file for
// a third of the index bytes, and every reader takes raw arrays alike.
Property rawArray(char type, std::size_t count, std::size_t elementBytes, std::function<void(Output&)> body) {
  std::string head(1, type);
  appendU32(head, static_cast<std::uint32_t>(count));
  appendU32(head, 0);  // raw
  appendU32(head, static_cast<std::uint32_t>(count * elementBytes));
  Property p(std::move(head));
  p.bodyBytes = count * elementBytes;
  p.body = std::move(body);
  return p;
}

// A node record before it is laid out. Children are a list so that a reference to one stays good
// while its parent takes more.
struct Node {
  std::string name;
  std::vector<Property> properties;
  std::list<Node> children;

  Node& add(std::string childName, std::vector<Property> props = {}) {
    children.push_back({std::move(childName), std::move(props), {}});
    return children.back();
  }
  std::uint64_t size() const {
    std::uint64_t bytes = 13 + name.size();
    for (const Property& p : properties) bytes += p.size();
    if (!children.empty()) {
      for (const Node& c : children) bytes += c.size();
      bytes += kNullRecordBytes;
    }
    return bytes;
  }
};

void writeNode(const Node& node, std::uint64_t start, Output& out) {
  std::uint64_t propertyBytes = 0;
  for (const Property& p : node.properties) propertyBytes += p.size();
  std::string& b = out.buffer();
  appendU32(b, static_cast<std::uint32_t>(start + node.size()));
  appendU32(b, static_cast<std::uint32_t>(node.properties.size()));
  appendU32(b, static_cast<std::uint32_t>(propertyBytes));
  b.push_back(static_cast<char>(node.name.size()));
  b += node.name;
  for (const Property& p : node.properties) {
    b += p.bytes;
    if (p.body) p.body(out);
    out.spill();
  }
  std::uint64_t at = start + 13 + node.name.size() + propertyBytes;
  for (const Node& c : node.children) {
    writeNode(c, at, out);
    at += c.size();
  }
  if (!node.children.empty()) b.append(kNullRecordBytes, '\0');
}

// "P" entries of a Properties70 block.
void addP(Node& props, std::string_view name, std::string_view type, std::string_view label, std::string_view flags,
          std::vector<Property> values) {
  std::vector<Property> p = {propString(name), propString(type), propString(label), propString(flags)};
  for (Property& v : values) p.push_back(std::move(v));
  props.add("P", std::move(p));
}

// The arrays of one object's Geometry. Their elements are written from `mesh` and `table` when the
// records are, so both must outlive the write.
struct GeometryArrays {
  std::optional<Property> vertices, polygonVertexIndex, normals, normalsIndex, uv, uvIndex;
};

GeometryArrays geometryArrays(const geometry::Mesh& mesh, const ObjectTable& table, const FileSpace& space) {
  GeometryArrays a;
  std::size_t corners = 0;
  for (const geometry::Polygon& p : mesh.polygons) corners += static_cast<std::size_t>(p.cornerCount());
  a.vertices = rawArray('d', 3 * mesh.points.size(), 8, [&mesh, space](Output& out) {
    appendRecords(out, mesh.points.size(), 24, [&](char* at, std::size_t i) {
      const Vec3 p = space.point(mesh.points[i]);
      return putF64(putF64(putF64(at, p.x), p.y), p.z);
    });
  });
  // Per polygon, put(at, corner, last) for its corners in file order (reversed with the mirror,
  // `corner` the host corner 4·polygon + k, `last` for the polygon's last).
  const auto perCorner = [&mesh](Output& out, const auto& put) {
    appendRecords(out, mesh.polygons.size(), 4 * 4, [&](char* at, std::size_t f) {
      const int n = mesh.polygons[f].cornerCount();
      for (int k = 0; k < n; ++k) at = put(at, 4 * f + static_cast<std::size_t>(hostCorner(k, n)), k == n - 1);
      return at;
    });
  };
  // Point indices per polygon corner, the last of each polygon as -(index + 1).
  a.polygonVertexIndex = rawArray('i', corners, 4, [&mesh, perCorner](Output& out) {
    perCorner(out, [&](char* at, std::size_t corner, bool last) {
      const std::int32_t point = mesh.polygons[corner / 4][static_cast<int>(corner % 4)];
      return putI32(at, last ? -(point + 1) : point);
    });
  });
  // Normals and UVs as lists of distinct values with an index per polygon corner.
  const auto cornerIndex = [perCorner](const SplitVertices& split) {
    return [perCorner, &split](Output& out) {
      perCorner(out, [&](char* at, std::size_t corner, bool) { return putI32(at, split.cornerVertex[corner]); });
    };
  };
  if (!table.normals.empty()) {
    const SplitVertices& ns = table.byNormal;
    // The table's distinct normals, in their order, are the split's values.
    a.normals = rawArray('f', 3 * table.normals.size(), 4, [&table, space](Output& out) {
      appendRecords(out, table.normals.size(), 12, [&](char* at, std::size_t i) {
        const geometry::Float3& n = table.normals[i];
        return putVec3F32(at, space.normal({n[0], n[1], n[2]}));
      });
    });
    a.normalsIndex = rawArray('i', corners, 4, cornerIndex(ns));
  }
  if (mesh.hasUvw()) {
    const SplitVertices& uvs = table.byUv;
    a.uv = rawArray('f', 2 * uvs.corner.size(), 4, [&mesh, &uvs, space](Output& out) {
      appendRecords(out, uvs.corner.size(), 8, [&](char* at, std::size_t i) {
        const auto uv = space.uv(mesh.uvw[static_cast<std::size_t>(uvs.corner[i])]);
        return putF32(putF32(at, uv[0]), uv[1]);
      });
    });
    a.uvIndex = rawArray('i', corners, 4, cornerIndex(uvs));
  }
  return a;
}

}  // namespace

std::string encodeFbxBinary(std::span<const ExportObject> objects, const MeshExportOptions& options,
                            const TableSource& tableSource, Output& out) {
  const FileSpace space = fileSpaceOf(MeshFormat::Fbx, options);
  const MaterialTable table = materialTable(objects);
  // Every object's normals and splits, read when its arrays are streamed out at the end.
  std::vector<ObjectTable> own(objects.size());
  std::vector<const ObjectTable*> tables;
  for (std::size_t o = 0; o < objects.size(); ++o) {
    tables.push_back(&tableSource.of(o, objects[o], options, Indexing::Apart, own[o]));
  }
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
    GeometryArrays arrays = geometryArrays(object.mesh, *tables[o], space);

    Node& geometry = objectsNode.add("Geometry", {propI64(geometryId), propName(name, "Geometry"), propString("Mesh")});
    geometry.add("GeometryVersion", {propI32(124)});
    geometry.add("Vertices", {std::move(*arrays.vertices)});
    geometry.add("PolygonVertexIndex", {std::move(*arrays.polygonVertexIndex)});
    Node& layer = geometry.add("Layer", {propI32(0)});
    layer.add("Version", {propI32(100)});
    if (arrays.normals) {
      Node& n = geometry.add("LayerElementNormal", {propI32(0)});
      n.add("Version", {propI32(101)});
      n.add("Name", {propString("")});
      n.add("MappingInformationType", {propString("ByPolygonVertex")});
      n.add("ReferenceInformationType", {propString("IndexToDirect")});
      n.add("Normals", {std::move(*arrays.normals)});
      n.add("NormalsIndex", {std::move(*arrays.normalsIndex)});
      Node& e = layer.add("LayerElement");
      e.add("Type", {propString("LayerElementNormal")});
      e.add("TypedIndex", {propI32(0)});
    }
    if (arrays.uv) {
      Node& uv = geometry.add("LayerElementUV", {propI32(0)});
      uv.add("Version", {propI32(101)});
      uv.add("Name", {propString("UVMap")});
      uv.add("MappingInformationType", {propString("ByPolygonVertex")});
      uv.add("ReferenceInformationType", {propString("IndexToDirect")});
      uv.add("UV", {std::move(*arrays.uv)});
      uv.add("UVIndex", {std::move(*arrays.uvIndex)});
      Node& e = layer.add("LayerElement");
      e.add("Type", {propString("LayerElementUV")});
      e.add("TypedIndex", {propI32(0)});
    }
    Node& materialLayer = geometry.add("LayerElementMaterial", {propI32(0)});
    materialLayer.add("Version", {propI32(101)});
    materialLayer.add("Name", {propString("")});
    materialLayer.add("MappingInformationType", {propString("AllSame")});
    materialLayer.add("ReferenceInformationType", {propString("IndexToDirect")});
    materialLayer.add("Materials", {rawArray('i', 1, 4, [](Output& file) { appendI32(file.buffer(), 0); })});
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
