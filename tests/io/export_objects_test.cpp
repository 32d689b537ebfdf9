// Export of named objects: chirality and outward winding in every format's own convention, true
// size in each length unit, one named object with its material per object, UVs in each format's
// own direction of v.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "standin/geometry/primitives.h"
#include "standin/io/mesh_export.h"
#include "standin/io/mesh_import.h"

namespace standin::io {
namespace {

namespace fs = std::filesystem;
using geometry::Mesh;

class ExportObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "korvelin-export-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_;
};

Mesh placed(Mesh mesh, const Vec3& at) {
  for (Vec3& p : mesh.points) p += at;
  return mesh;
}

// A wedge: a box whose top slopes down toward +X, so a mirror image would be told apart from it.
Mesh wedge() {
  Mesh m = geometry::makeCube({Vec3{100, 100, 100}, 1, 1, 1});
  for (Vec3& p : m.points) {
    if (p.y > 0 && p.x > 0) p.y = -25;
  }
  return m;
}

// In the host's left-handed space: "Right" at +X, "Up" at +Y, "Front" at -Z (toward the viewer,
// who looks along +Z).
std::vector<ExportObject> chiralScene() {
  std::vector<ExportObject> objects(3);
  objects[0] = {"Right", placed(wedge(), {300, 0, 0}), {"Stone", {0.5, 0.4, 0.3}}, 0.0};
  objects[1] = {"Up", placed(geometry::makeSphere({}), {0, 300, 0}), {"Moss", {0.2, 0.6, 0.1}}, std::nullopt};
  objects[2] = {"Front", placed(geometry::makePlatonic({100, geometry::PlatonicType::Dodecahedron}), {0, 0, -300}),
                {"Stone", {0.5, 0.4, 0.3}}, 0.0};
  return objects;
}

struct FormatCase {
  const char* name;
  const char* file;
  bool fbxText;
};
const FormatCase kFormats[] = {
    {"OBJ", "scene.obj", false}, {"PLY", "scene.ply", false}, {"STL", "scene.stl", false},
    {"GLB", "scene.glb", false}, {"FBX", "scene.fbx", false}, {"text FBX", "scene.fbx", true},
};

// The mesh file read back by the mesh library, which takes every format in its own convention
// (right-handed, Y up) and joins its objects: the right object must lie at +X, the upper one at +Y
// and the front one at +Z (toward the viewer of a right-handed space), each 3 m out, and every
// face must still point outward.
TEST_F(ExportObjects, EveryFormatKeepsChiralityAndOutwardFacesInItsOwnConvention) {
  const std::vector<ExportObject> scene = chiralScene();
  for (const FormatCase& f : kFormats) {
    SCOPED_TRACE(f.name);
    MeshExportOptions options;
    options.fbxText = f.fbxText;
    const std::string file = path(f.file);
    ASSERT_EQ(exportObjects(file, scene, options), "");
    Mesh back;
    std::string error;
    ASSERT_TRUE(importMesh(file, back, error)) << error;
    Vec3 sum[3];
    int count[3] = {0, 0, 0};
    for (const Vec3& p : back.points) {
      const int axis = p.x > 1.5 ? 0 : (p.y > 1.5 ? 1 : 2);
      sum[axis] += p;
      ++count[axis];
    }
    ASSERT_GT(count[0], 0);
    ASSERT_GT(count[1], 0);
    ASSERT_GT(count[2], 0);
    const Vec3 right = sum[0] / count[0], up = sum[1] / count[1], front = sum[2] / count[2];
    EXPECT_NEAR(right.x, 3.0, 0.3);
    EXPECT_NEAR(up.y, 3.0, 0.3);
    EXPECT_NEAR(front.z, 3.0, 0.3) << "the front object is behind: the file is a mirror image";
    EXPECT_GT(dot(right, cross(up, front)), 0.0) << "right, up and front are not right-handed";
    EXPECT_GT(geometry::signedVolume(back), 0.0) << "the faces point inward";
    // The wedge's top slopes down toward +X in the file as in the host.
    double highestAtLeft = -1e9, highestAtRight = -1e9;
    for (const Vec3& p : back.points) {
      if (p.x < 2.6 && p.x > 2.4) highestAtLeft = std::max(highestAtLeft, p.y);
      if (p.x > 3.4) highestAtRight = std::max(highestAtRight, p.y);
    }
    EXPECT_NEAR(highestAtLeft, 0.5, 1e-6);
    EXPECT_NEAR(highestAtRight, -0.25, 1e-6);
  }
}

TEST_F(ExportObjects, LengthUnitsScaleEveryFormatButGlb) {
  struct Case {
    LengthUnit unit;
    double edge;  // a 100 cm cube's edge as written
  };
  const Case cases[] = {{LengthUnit::Metre, 1.0}, {LengthUnit::Centimetre, 100.0}, {LengthUnit::Millimetre, 1000.0},
                        {LengthUnit::Inch, 100.0 / 2.54}};
  const ExportObject cube{"Cube", geometry::makeCube({Vec3{100, 100, 100}, 1, 1, 1}), {}, 0.0};
  for (const Case& c : cases) {
    for (const char* file : {"cube.obj", "cube.ply", "cube.stl", "cube.glb"}) {
      SCOPED_TRACE(std::string(lengthUnitName(c.unit)) + " " + file);
      MeshExportOptions options;
      options.units = c.unit;
      ASSERT_EQ(exportObjects(path(file), std::span<const ExportObject>(&cube, 1), options), "");
      Mesh back;
      std::string error;
      ASSERT_TRUE(importMesh(path(file), back, error)) << error;
      const double expected = std::string(file) == "cube.glb" ? 1.0 : c.edge;  // glTF is always in metres
      EXPECT_NEAR(boundingBox(back).size().x, expected, 1e-5 * expected);
    }
  }
  EXPECT_EQ(lengthUnitFromName("in"), LengthUnit::Inch);
  EXPECT_EQ(lengthUnitFromName("km"), std::nullopt);
}

// Object and material names in each format that holds them, and the base colours.
TEST_F(ExportObjects, EachObjectIsNamedWithItsMaterial) {
  const std::vector<ExportObject> scene = chiralScene();
  ASSERT_EQ(exportObjects(path("scene.obj"), scene), "");
  const std::string obj = read(path("scene.obj"));
  EXPECT_NE(obj.find("mtllib scene.mtl\n"), std::string::npos);
  for (const char* line : {"o Right\n", "o Up\n", "o Front\n", "usemtl Stone\n", "usemtl Moss\n"}) {
    EXPECT_NE(obj.find(line), std::string::npos) << line;
  }
  const std::string mtl = read(path("scene.mtl"));
  EXPECT_NE(mtl.find("newmtl Stone\nKd 0.5 0.4 0.3\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("newmtl Moss\nKd 0.2 0.6 0.1\n"), std::string::npos) << mtl;
  EXPECT_EQ(mtl.find("newmtl Stone", mtl.find("newmtl Stone") + 1), std::string::npos) << "one entry per material";

  ASSERT_EQ(exportObjects(path("scene.glb"), scene), "");
  const std::string glb = read(path("scene.glb"));
  std::uint32_t length = 0;
  std::memcpy(&length, glb.data() + 12, 4);
  const nlohmann::json doc = nlohmann::json::parse(glb.substr(20, length));
  ASSERT_EQ(doc["nodes"].size(), 3u);
  EXPECT_EQ(doc["nodes"][0]["name"], "Right");
  EXPECT_EQ(doc["nodes"][2]["name"], "Front");
  ASSERT_EQ(doc["materials"].size(), 2u);
  EXPECT_EQ(doc["meshes"][0]["primitives"][0]["material"], doc["meshes"][2]["primitives"][0]["material"]);
  EXPECT_EQ(doc["materials"][1]["name"], "Moss");
  EXPECT_NEAR(doc["materials"][1]["pbrMetallicRoughness"]["baseColorFactor"][1].get<double>(), 0.6, 1e-12);

  ASSERT_EQ(exportObjects(path("scene.fbx"), scene), "");
  const std::string fbx = read(path("scene.fbx"));
  EXPECT_EQ(fbx.rfind("Kaydara FBX Binary  ", 0), 0u);
  for (const char* name : {"Right", "Up", "Front"}) {
    EXPECT_NE(fbx.find(std::string(name) + std::string("\0\1Model", 7)), std::string::npos) << name;
  }
  EXPECT_NE(fbx.find(std::string("Moss\0\1Material", 14)), std::string::npos);
}

// A polygon corner's UV goes into OBJ with v up the image and into GLB with v down it, and every
// corner's pair of values differs by exactly that.
TEST_F(ExportObjects, UvsFollowEachFormatsDirectionOfV) {
  Mesh plane = geometry::makePlane({400, 400, 1, 1});
  plane.uvw = {{0.25, 0.125, 0}, {0.25, 0.875, 0}, {0.75, 0.875, 0}, {0.75, 0.125, 0}};
  const ExportObject object{"Plane", plane, {}, 0.0};
  ASSERT_EQ(exportObjects(path("plane.obj"), std::span<const ExportObject>(&object, 1)), "");
  const std::string obj = read(path("plane.obj"));
  for (const char* vt : {"vt 0.25 0.875\n", "vt 0.25 0.125\n", "vt 0.75 0.125\n", "vt 0.75 0.875\n"}) {
    EXPECT_NE(obj.find(vt), std::string::npos) << vt;
  }
  // Corner a (point 0) keeps v = 0.125 down the image, so 0.875 up it, whatever order the corners
  // are written in.
  EXPECT_NE(obj.find("f 1/1/"), std::string::npos) << obj;
  EXPECT_LT(obj.find("vt 0.25 0.875\n"), obj.find("vt 0.25 0.125\n")) << "corner a's UV comes first";

  ASSERT_EQ(exportObjects(path("plane.glb"), std::span<const ExportObject>(&object, 1)), "");
  const std::string glb = read(path("plane.glb"));
  std::uint32_t length = 0;
  std::memcpy(&length, glb.data() + 12, 4);
  const nlohmann::json doc = nlohmann::json::parse(glb.substr(20, length));
  const auto& accessor = doc["accessors"][doc["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"].get<int>()];
  const auto& view = doc["bufferViews"][accessor["bufferView"].get<int>()];
  const std::size_t bin = 20 + length + 8 + view["byteOffset"].get<std::size_t>();
  float first[2];
  std::memcpy(first, glb.data() + bin, 8);
  EXPECT_EQ(first[0], 0.25f);
  EXPECT_EQ(first[1], 0.125f) << "glTF's v runs down the image, as the host's";
}

TEST_F(ExportObjects, NothingToWriteOrABadObjectIsRefusedByNameBeforeAnyFile) {
  std::vector<ExportObject> scene = chiralScene();
  scene[1].mesh.polygons[3].b = 12345;
  const std::string message = exportObjects(path("bad.glb"), scene);
  EXPECT_NE(message.find("object \"Up\" is invalid: polygon 3 refers to point 12345"), std::string::npos) << message;
  EXPECT_NE(exportObjects(path("none.obj"), std::span<const ExportObject>()).find("there is no object to write"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace standin::io
