// Mesh files: export -> import round trips in every format, what each writer promises (shared OBJ
// points, split GLB vertices only at hard edges, quads kept where the format has them), atomic
// writes, and clear messages for every kind of bad input.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "standin/geometry/primitives.h"
#include "standin/io/mesh_export.h"
#include "standin/io/mesh_import.h"
#include "tests/geometry/shapes.h"
#include "tests/support/temp_folder.h"

namespace standin::io {
namespace {

namespace fs = std::filesystem;
using geometry::Mesh;
using geometry::Polygon;

// Each test gets its own empty folder, removed afterwards.
class MeshFiles : public ::testing::Test {
 protected:
  MeshFiles() : folder_("korvelin-mesh-io") {}

  std::string path(const std::string& name) const { return folder_.file(name); }
  std::string write(const std::string& name, const std::string& content) const { return folder_.write(name, content); }
  static std::string read(const std::string& file) { return korvelin::test::readBytes(file); }
  // Names of everything in the folder (to see that no temporary file is left behind).
  std::vector<std::string> listing() const {
    std::vector<std::string> names = folder_.entries();
    std::sort(names.begin(), names.end());
    return names;
  }

  korvelin::test::TempFolder folder_;
};

std::size_t countQuads(const Mesh& mesh) {
  std::size_t n = 0;
  for (const Polygon& p : mesh.polygons) n += p.isTriangle() ? 0 : 1;
  return n;
}
std::size_t countTriangles(const Mesh& mesh) {
  std::size_t n = 0;
  for (const Polygon& p : mesh.polygons) n += p.isTriangle() ? 1 : 2;
  return n;
}

// The mesh as the triangle formats write it (bent quads split along their shorter diagonal,
// which encloses a slightly different volume than the fan signedVolume takes).
Mesh triangulated(const Mesh& mesh) {
  Mesh out{mesh.points, {}};
  for (const Polygon& p : mesh.polygons) {
    for (const auto& t : geometry::splitQuad(mesh.points, p)) {
      if (t[0] >= 0) out.polygons.push_back(geometry::triangle(t[0], t[1], t[2]));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Round trips: every format over a few shapes of the geometry table.

struct RoundTripCase {
  std::string name;
  std::string extension;
  geometry::testing::NamedShape shape;
  bool keepsQuads;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

std::vector<RoundTripCase> roundTripCases() {
  std::vector<RoundTripCase> cases;
  const std::vector<std::string> wanted = {"cube", "sphere", "hexahedron sphere", "cylinder",
                                           "torus", "dodecahedron", "lone triangle", "quad strip"};
  for (const auto& shape : geometry::testing::namedShapes()) {
    if (std::find(wanted.begin(), wanted.end(), shape.name) == wanted.end()) continue;
    for (const MeshFormatInfo& format : meshExportFormats()) {
      const bool quads = format.format == MeshFormat::Obj || format.format == MeshFormat::Ply || format.format == MeshFormat::Fbx;
      std::string name = shape.name + "_" + std::string(format.extension.substr(1));
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      cases.push_back({name, std::string(format.extension), shape, quads});
    }
  }
  return cases;
}

class RoundTrip : public MeshFiles, public ::testing::WithParamInterface<RoundTripCase> {};

// The importer reads a file in its own convention; the original is compared in that space too
// (mirrored Z and the file's unit, see space.h), where it still faces outward.
TEST_P(RoundTrip, KeepsPointsPolygonsAndWinding) {
  const RoundTripCase& c = GetParam();
  const std::string file = path("shape" + c.extension);
  MeshExportOptions options;
  options.phongAngle = 40.0 * kPi / 180.0;
  options.units = LengthUnit::Centimetre;
  ASSERT_EQ(exportMesh(file, c.shape.mesh, options), "");
  const FileSpace space = fileSpaceOf(*meshFormatForPath(file), options);
  Mesh original = c.shape.mesh;
  for (Vec3& p : original.points) p = space.point(p);
  for (Polygon& p : original.polygons) p = p.isTriangle() ? geometry::triangle(p.a, p.c, p.b) : geometry::quad(p.a, p.d, p.c, p.b);

  Mesh imported;
  std::string error;
  ASSERT_TRUE(importMesh(file, imported, error)) << error;
  EXPECT_EQ(validate(imported), "");
  // Welding on import gives back exactly the shared points, whatever the format split.
  ASSERT_EQ(imported.points.size(), original.points.size());
  if (c.keepsQuads) {
    EXPECT_EQ(imported.polygons.size(), original.polygons.size());
    EXPECT_EQ(countQuads(imported), countQuads(original));
  } else {
    EXPECT_EQ(imported.polygons.size(), countTriangles(original));
  }
  // Every point comes back within float precision (the order may differ).
  const double tolerance = 1e-6 * std::max(1.0, length(boundingBox(original).size()));
  for (const Vec3& p : imported.points) {
    double nearest = INFINITY;
    for (const Vec3& q : original.points) nearest = std::min(nearest, length(p - q));
    EXPECT_LT(nearest, tolerance) << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  }
  if (c.shape.closed) {
    const double volume = signedVolume(c.keepsQuads ? original : triangulated(original));
    EXPECT_NEAR(signedVolume(imported), volume, 1e-5 * std::abs(volume));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& testCase) { return testCase.param.name; });

// ---------------------------------------------------------------------------------------------
// What each writer promises.

std::size_t countLines(const std::string& text, const std::string& prefix) {
  std::size_t n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// A shape without UVs, so that only normals split vertices.
Mesh withoutUvs(Mesh mesh) {
  mesh.uvw.clear();
  return mesh;
}

TEST_F(MeshFiles, ObjKeepsOnePointPerVLineAndSplitsOnlyNormals) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::optional<double> phong;
    std::size_t normals;  // vn lines
  };
  const Case cases[] = {
      {"smooth sphere", geometry::makeSphere({}), std::nullopt, 266},
      {"cube with hard edges", geometry::makeCube({}), 40.0 * kPi / 180.0, 24},
      {"smooth cube", geometry::makeCube({}), std::nullopt, 8},
      // Rims split (side + cap), the cap centres and side seams do not.
      {"cylinder", geometry::makeCylinder({50, 200, 1, 16, true, 1}), 40.0 * kPi / 180.0, 2 * 16 * 2 + 2},
      {"smooth cube without UVs", withoutUvs(geometry::makeCube({})), std::nullopt, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("mesh.obj");
    MeshExportOptions options;
    options.phongAngle = c.phong;
    ASSERT_EQ(exportMesh(file, c.mesh, options), "");
    const std::string text = read(file);
    EXPECT_EQ(countLines(text, "v "), c.mesh.points.size());
    EXPECT_EQ(countLines(text, "vn "), c.normals);
    EXPECT_EQ(countLines(text, "f "), c.mesh.polygons.size());
    EXPECT_NE(text.find(c.mesh.hasUvw() ? "f 1/" : "f 1//"), std::string::npos);
  }
}

// Every coordinate in the shortest text that reads back to the float32 every reader keeps.
TEST_F(MeshFiles, ObjNumbersReadBackExactly) {
  Mesh mesh = geometry::testing::loneTriangle();
  mesh.points[1] = {0.1, 1.0 / 3.0, -123456.789012345678};
  const std::string file = path("exact.obj");
  ASSERT_EQ(exportMesh(file, mesh, {std::nullopt, false, LengthUnit::Centimetre}), "");
  const std::string text = read(file);
  EXPECT_NE(text.find("v 0.1 0.33333334 123456.79\n"), std::string::npos) << text;
  EXPECT_EQ(countLines(text, "vn "), 0u);
  EXPECT_NE(text.find("f 1 3 2\n"), std::string::npos) << "reversed with the mirror";
}

nlohmann::json glbJson(const std::string& bytes) {
  // 12-byte header, then the JSON chunk: length, type, text.
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  return nlohmann::json::parse(bytes.substr(20, length));
}

TEST_F(MeshFiles, GlbSplitsVerticesOnlyAcrossHardEdges) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::optional<double> phong;
    int vertices;
  };
  const Case cases[] = {
      {"smooth sphere", withoutUvs(geometry::makeSphere({})), std::nullopt, 266},
      {"sphere under a wide limit", withoutUvs(geometry::makeSphere({})), 40.0 * kPi / 180.0, 266},
      {"cube with hard edges", withoutUvs(geometry::makeCube({})), 40.0 * kPi / 180.0, 24},
      {"smooth cube", withoutUvs(geometry::makeCube({})), std::nullopt, 8},
      // With UVs, also along the seam (one more per ring) and at the poles (one per segment).
      {"smooth sphere with UVs", geometry::makeSphere({}), std::nullopt, 266 + 11 + 2 * 23},
      // Three sides meet at each corner; at four of the corners two of them give it the same UV,
      // and there one vertex serves both.
      {"smooth cube with UVs", geometry::makeCube({}), std::nullopt, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("mesh.glb");
    MeshExportOptions options;
    options.phongAngle = c.phong;
    ASSERT_EQ(exportMesh(file, c.mesh, options), "");
    const std::string bytes = read(file);
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(bytes.size() % 4, 0u);
    const nlohmann::json doc = glbJson(bytes);
    EXPECT_EQ(doc["asset"]["version"], "2.0");
    const auto& primitive = doc["meshes"][0]["primitives"][0];
    const auto& accessors = doc["accessors"];
    EXPECT_EQ(accessors[primitive["attributes"]["POSITION"].get<int>()]["count"], c.vertices);
    EXPECT_EQ(accessors[primitive["attributes"]["NORMAL"].get<int>()]["count"], c.vertices);
    EXPECT_EQ(accessors[primitive["indices"].get<int>()]["count"], 3 * countTriangles(c.mesh));
    EXPECT_EQ(primitive["attributes"].contains("TEXCOORD_0"), c.mesh.hasUvw());
    // In metres, Z mirrored.
    const auto& lo = accessors[0]["min"];
    const auto& hi = accessors[0]["max"];
    const geometry::Bounds box = boundingBox(c.mesh);
    EXPECT_NEAR(lo[0].get<double>(), box.min.x / 100.0, 1e-6);
    EXPECT_NEAR(hi[2].get<double>(), -box.min.z / 100.0, 1e-6);
  }
}

TEST_F(MeshFiles, BinaryHeaders) {
  const Mesh cube = withoutUvs(geometry::makeCube({}));
  ASSERT_EQ(exportMesh(path("c.ply"), cube), "");
  const std::string ply = read(path("c.ply"));
  EXPECT_EQ(ply.rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);
  EXPECT_NE(ply.find("element vertex 8\n"), std::string::npos);
  EXPECT_NE(ply.find("element face 6\n"), std::string::npos);
  // header + 8 · 6 floats + 6 · (1 + 4 · 4) bytes
  EXPECT_EQ(ply.size(), ply.find("end_header\n") + 11 + 8 * 24 + 6 * 17);

  ASSERT_EQ(exportMesh(path("c.stl"), cube), "");
  const std::string stl = read(path("c.stl"));
  EXPECT_NE(stl.rfind("solid", 0), 0u);  // a binary STL must not look like a text one
  ASSERT_EQ(stl.size(), 84u + 12u * 50u);
  std::uint32_t triangles = 0;
  std::memcpy(&triangles, stl.data() + 80, 4);
  EXPECT_EQ(triangles, 12u);
}

TEST_F(MeshFiles, FormatFromTheExtension) {
  const Mesh cube = geometry::makeCube({});
  EXPECT_EQ(exportMesh(path("ROCK.OBJ"), cube), "");
  EXPECT_EQ(read(path("ROCK.OBJ")).rfind("# ", 0), 0u);
  EXPECT_EQ(exportMesh(path("rock.Glb"), cube), "");
  EXPECT_EQ(read(path("rock.Glb")).substr(0, 4), "glTF");
  EXPECT_EQ(meshFormatForPath("a.b/rock.stl"), MeshFormat::Stl);
  EXPECT_EQ(meshFormatForPath("a.obj/rock"), std::nullopt);

  const std::string unknown = exportMesh(path("rock.xyz"), cube);
  EXPECT_NE(unknown.find("rock.xyz: unknown mesh format '.xyz' (known: .obj, .ply, .stl, .glb, .fbx)"),
            std::string::npos)
      << unknown;
  const std::string none = exportMesh(path("rock"), cube);
  EXPECT_NE(none.find("unknown mesh format (no extension)"), std::string::npos) << none;
  EXPECT_EQ(listing(), (std::vector<std::string>{"ROCK.OBJ", "ROCK.mtl", "rock.Glb"}));
}

TEST_F(MeshFiles, BadMeshesAreNotWritten) {
  Mesh bad = geometry::makeCube({});
  bad.polygons[2].c = 99;
  const std::string message = exportMesh(path("bad.obj"), bad);
  EXPECT_NE(message.find("bad.obj: cannot export: the mesh is invalid: polygon 2 refers to point 99"), std::string::npos)
      << message;
  Mesh pointsOnly;
  pointsOnly.points = {{1, 2, 3}};
  const std::string stl = exportMesh(path("points.stl"), pointsOnly);
  EXPECT_NE(stl.find("points.stl: cannot export: the mesh has no polygons to write"), std::string::npos) << stl;
  EXPECT_EQ(exportMesh(path("points.obj"), pointsOnly), "");  // OBJ and PLY can hold bare points
  EXPECT_EQ(listing(), (std::vector<std::string>{"points.mtl", "points.obj"}));
}

// ---------------------------------------------------------------------------------------------
// Whole or not at all.

TEST_F(MeshFiles, WriteIntoAMissingFolderFailsAndLeavesNothing) {
  for (const MeshFormatInfo& format : meshExportFormats()) {
    const std::string file = path("missing/rock" + std::string(format.extension));
    const std::string message = exportMesh(file, geometry::makeCube({}));
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
  }
  EXPECT_TRUE(listing().empty());
}

TEST_F(MeshFiles, FailedWritesLeaveTheExistingFileAsItWas) {
  const std::string file = write("rock.obj", "the old rock\n");
  // Fails before writing: an invalid mesh.
  Mesh bad = geometry::makeCube({});
  bad.points[0].x = NAN;
  EXPECT_NE(exportMesh(file, bad), "");
  EXPECT_EQ(read(file), "the old rock\n");
  // Fails at the last step: the target is a folder, so the finished temporary file cannot
  // replace it; the temporary file is removed.
  fs::create_directory(path("taken.obj"));
  write("taken.obj/keep", "x");
  const std::string message = exportMesh(path("taken.obj"), geometry::makeCube({}));
  EXPECT_NE(message.find("taken.obj: cannot replace"), std::string::npos) << message;
  EXPECT_EQ(listing(), (std::vector<std::string>{"rock.obj", "taken.obj"}));
  EXPECT_EQ(read(path("taken.obj/keep")), "x");
  // A good write replaces it whole.
  EXPECT_EQ(exportMesh(file, geometry::makeCube({})), "");
  EXPECT_EQ(countLines(read(file), "v "), 8u);
}

// ---------------------------------------------------------------------------------------------
// Import.

const char kCubeObj[] =
    "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\nvn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\nf 6/1/2 5/2/2 8/3/2 7/4/2\nf 2/1/3 6/2/3 7/3/3 3/4/3\n"
    "f 5/1/4 1/2/4 4/3/4 8/4/4\nf 4/1/5 3/2/5 7/3/5 8/4/5\nf 5/1/6 6/2/6 2/3/6 1/4/6\n";

TEST_F(MeshFiles, ImportWeldsSplitVerticesAndKeepsQuads) {
  // Per-face normals and texture coordinates split every corner in the reader; welding joins the
  // 24 corners back into the cube's 8 points.
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(importMesh(write("cube.obj", kCubeObj), mesh, error)) << error;
  EXPECT_EQ(mesh.points.size(), 8u);
  EXPECT_EQ(mesh.polygons.size(), 6u);
  EXPECT_EQ(countQuads(mesh), 6u);
  EXPECT_NEAR(signedVolume(mesh), 8.0, 1e-9);
}

TEST_F(MeshFiles, ImportSplitsLargerPolygonsIntoQuads) {
  struct Case {
    const char* name;
    std::string obj;
    std::size_t quads, triangles;
  };
  const std::string hexagon = "v 2 0 0\nv 1 1.7 0\nv -1 1.7 0\nv -2 0 0\nv -1 -1.7 0\nv 1 -1.7 0\n";
  const Case cases[] = {
      {"pentagon", "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n", 1, 1},
      {"hexagon", hexagon + "f 1 2 3 4 5 6\n", 2, 0},
      {"heptagon", "v 0 -1 0\n" + hexagon + "f 1 2 3 4 5 6 7\n", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(importMesh(write("ngon.obj", c.obj), mesh, error)) << error;
    EXPECT_EQ(countQuads(mesh), c.quads);
    EXPECT_EQ(mesh.polygons.size() - countQuads(mesh), c.triangles);
    // The fan covers the polygon with the same winding (all parts face +Z).
    for (const Polygon& p : mesh.polygons) EXPECT_GT(geometry::faceNormal(mesh.points, p).z, 0.99);
  }
}

// Base64 of `bytes`, for a glTF file with its buffer inline.
std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t chunk = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[(chunk >> 18) & 63];
    out += kDigits[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[chunk & 63] : '=';
  }
  return out;
}

TEST_F(MeshFiles, ImportPlacesMeshesByTheirNodes) {
  // One triangle used by two nodes: a parent moved by (10, 0, 0), and its child mirrored in x
  // (scale -1) and moved by (0, 5, 0) within the parent.
  std::string buffer;
  for (const float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) buffer.append(reinterpret_cast<const char*>(&f), 4);
  const std::string gltf = R"({
    "asset": {"version": "2.0"},
    "scene": 0, "scenes": [{"nodes": [0]}],
    "nodes": [{"mesh": 0, "translation": [10, 0, 0], "children": [1]},
              {"mesh": 0, "translation": [0, 5, 0], "scale": [-1, 1, 1]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
    "buffers": [{"byteLength": 36, "uri": "data:application/octet-stream;base64,)" +
                           base64(buffer) + R"("}],
    "bufferViews": [{"buffer": 0, "byteLength": 36}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                   "min": [0, 0, 0], "max": [1, 1, 0]}]
  })";
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(importMesh(write("nodes.gltf", gltf), mesh, error)) << error;
  ASSERT_EQ(mesh.points.size(), 6u);
  ASSERT_EQ(mesh.polygons.size(), 2u);
  const auto has = [&](const Vec3& p) {
    return std::any_of(mesh.points.begin(), mesh.points.end(), [&](const Vec3& q) { return length(p - q) < 1e-6; });
  };
  EXPECT_TRUE(has({10, 0, 0}) && has({11, 0, 0}) && has({10, 1, 0}));
  EXPECT_TRUE(has({10, 5, 0}) && has({9, 5, 0}) && has({10, 6, 0}));
  // The mirrored copy's winding is reversed, so it still faces +Z like the original.
  for (const Polygon& p : mesh.polygons) EXPECT_GT(geometry::faceNormal(mesh.points, p).z, 0.99);
}

struct BadImportCase {
  const char* name;
  const char* file;
  std::string content;  // nullptr-like: "<none>" for a missing file, "<folder>" for a folder
  std::vector<std::string> messageParts;
};

void PrintTo(const BadImportCase& c, std::ostream* os) { *os << c.name; }

const std::string kGarbage = std::string("\x7f\x01garbage \xff\xfe no mesh here\n\x00\x02", 28);

class BadImport : public MeshFiles, public ::testing::WithParamInterface<BadImportCase> {};

TEST_P(BadImport, FailsWithAMessageNamingTheFile) {
  const BadImportCase& c = GetParam();
  const std::string file = path(c.file);
  if (c.content == "<folder>") {
    fs::create_directory(file);
  } else if (c.content != "<none>") {
    write(c.file, c.content);
  }
  Mesh mesh = geometry::testing::loneTriangle();
  std::string error;
  EXPECT_FALSE(importMesh(file, mesh, error));
  EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
  for (const std::string& part : c.messageParts) EXPECT_NE(error.find(part), std::string::npos) << error;
  EXPECT_EQ(mesh.points.size(), 3u);  // untouched
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadImport,
    ::testing::Values(
        BadImportCase{"index_out_of_range", "bad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                                        "f 1 2 3 4\nf 5 6 7 99\n",
                      {"cannot read", "index out of range"}},
        BadImportCase{"negative_index_out_of_range", "neg.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -1 -2 -9\n",
                      {"cannot read", "index out of range"}},
        BadImportCase{"ply_index_out_of_range", "bad.ply",
                      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
                      {"the file is broken", "out of range"}},
        BadImportCase{"nan", "nan.obj", "v nan 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", {"non-finite coordinate (nan, 0, 0)"}},
        BadImportCase{"infinite", "inf.obj", "v 0 0 0\nv 1 -inf 0\nv 1 1 0\nf 1 2 3\n", {"non-finite coordinate (1, -inf, 0)"}},
        BadImportCase{"garbage_obj", "garbage.obj", kGarbage, {"no mesh in the file"}},
        BadImportCase{"garbage_stl", "garbage.stl", kGarbage, {"cannot read"}},
        BadImportCase{"garbage_ply", "garbage.ply", kGarbage, {"the PLY file's first line is not \"ply\""}},
        BadImportCase{"garbage_glb", "garbage.glb", kGarbage, {"cannot read"}},
        BadImportCase{"garbage_fbx", "garbage.fbx", kGarbage, {"cannot read"}},
        BadImportCase{"unknown_kind", "notes.txt", "just some words\n", {"cannot read"}},
        BadImportCase{"empty", "empty.obj", "", {"cannot read (the file is empty)"}},
        BadImportCase{"missing", "missing.obj", "<none>", {"cannot open (No such file or directory)"}},
        BadImportCase{"folder", "folder.obj", "<folder>", {"cannot open (it is a folder)"}},
        BadImportCase{"only_lines", "lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n", {"no polygons"}},
        BadImportCase{"collapsed", "flat.obj", "v 0 0 0\nv 1 0 0\nv 0 0 0\nf 1 2 3\n", {"degenerate"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace standin::io
