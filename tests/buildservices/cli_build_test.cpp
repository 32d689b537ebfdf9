// `korvelin build` end to end: the built command with the built plug-ins folder, its exit codes,
// its messages, and the mesh file it writes (whole, or not at all).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "standin/geometry/primitives.h"
#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace standin;

using korvelin::test::Outcome;

class CliBuild : public korvelin::test::CliFolderTest {
 protected:
  static std::size_t vertexLines(const std::string& obj) {
    std::size_t n = 0;
    std::istringstream in(obj);
    // rfind with position 0 tests only the start of the line. The space after the v keeps normals
    // (vn) and texture coordinates (vt) out of the count.
    for (std::string line; std::getline(in, line);) n += line.rfind("v ", 0) == 0 ? 1 : 0;
    return n;
  }
};

// Callers put the result in single quotes on the command line, so that a source path with spaces
// stays one argument.
std::string example(const char* name) { return std::string(KORVELIN_SOURCE_DIR) + "/examples/" + name; }

TEST_F(CliBuild, TheDefaultRockIsBuiltAndItsSavedSceneBuildsTheSameBits) {
  // No scene is named, so the command builds its default rock, and --save writes that scene out
  // for the second build to load.
  const Outcome r = korvelin("-q build -o rock.obj --save rock.json");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "") << "quiet: nothing on standard error";
  const std::string rock = read(dir / "rock.obj");
  EXPECT_GT(vertexLines(rock), 8u) << "more than the cube it starts from";

  // This run leaves out -q, because the next check needs the "wrote" message on standard error.
  const Outcome again = korvelin("build rock.json -o again.obj");
  ASSERT_EQ(again.exit, 0) << again.err;
  EXPECT_NE(again.err.find("wrote again.obj"), std::string::npos) << again.err;
  // The same bits, apart from the name of the material file each refers to.
  std::string againText = read(dir / "again.obj");
  const std::size_t at = againText.find("mtllib again.mtl\n");
  ASSERT_NE(at, std::string::npos);
  // The 16 characters replaced are "mtllib again.mtl" without the line break, which stays in
  // place. After that the texts must match byte for byte.
  againText.replace(at, 16, "mtllib rock.mtl");
  EXPECT_EQ(againText, rock);
}

TEST_F(CliBuild, AScenesPrimitivesAreMergedInWorldSpaceOrWrittenOneByName) {
  std::size_t all = 4;  // the wedge's points
  // These settings mirror the objects in examples/primitives.json, and fields left unset rely on
  // the defaults. A change to the example's shapes or segments needs the same change here, or the
  // expected point count goes wrong.
  geometry::CubeSettings cube;
  cube.size = {150, 150, 150};
  cube.segmentsX = cube.segmentsY = cube.segmentsZ = 2;
  geometry::SphereSettings sphere;
  sphere.radius = 80;
  sphere.segments = 32;
  sphere.type = geometry::SphereType::Hexahedron;
  geometry::CylinderSettings cylinder;
  cylinder.radius = 50;
  cylinder.height = 160;
  cylinder.rotationSegments = 24;
  geometry::PlatonicSettings platonic;
  platonic.radius = 90;
  platonic.type = geometry::PlatonicType::Dodecahedron;
  geometry::TorusSettings torus;
  torus.ringRadius = 70;
  torus.pipeRadius = 20;
  geometry::PlaneSettings plane;
  plane.width = 1600;
  plane.height = 400;
  plane.widthSegments = 8;
  plane.heightSegments = 2;
  for (const geometry::PrimitiveSettings& s :
       std::vector<geometry::PrimitiveSettings>{cube, sphere, cylinder, platonic, torus, plane}) {
    all += geometry::makePrimitive(s).points.size();
  }

  Outcome r = korvelin("-q build '" + example("primitives.json") + "' -o all.obj");
  ASSERT_EQ(r.exit, 0) << r.err;
  // Vertex lines are counted through the whole file, so the sum holds however the points are
  // divided among objects. It fails if the export drops, welds or duplicates any.
  EXPECT_EQ(vertexLines(read(dir / "all.obj")), all);
  r = korvelin("-q build '" + example("primitives.json") + "' --object Sphere -o sphere.stl");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "sphere.stl"));
}

// One named object per rock and per polygon object, or one with --merge; --units scales the file.
TEST_F(CliBuild, ObjectsAreWrittenOneByOneOrMergedInTheChosenUnit) {
  struct Case {
    const char* args;
    std::vector<std::string> objects;  // the OBJ's `o` lines
    double width;                      // of everything, in the file's unit
  };
  // The default unit is the metre, so 1600 cm gives 16. With --units cm the width is 1600, and in
  // inches 1600 / 2.54, about 629.9.
  const double metres = 16.0;  // the primitives example's ground plane is 1600 cm wide
  const Case cases[] = {
      {"", {"Cube", "Sphere", "Cylinder", "Platonic", "Torus", "Ground", "Wedge"}, metres},
      {"--merge", {"Korvelin"}, metres},
      {"--units cm", {"Cube", "Sphere", "Cylinder", "Platonic", "Torus", "Ground", "Wedge"}, metres * 100},
      {"--merge --units in", {"Korvelin"}, metres * 100 / 2.54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = korvelin("-q build '" + example("primitives.json") + "' -o shapes.obj " + c.args);
    ASSERT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> objects;
    // Reversed extremes, so the first vertex sets both. A file without vertices leaves a huge
    // negative width, which fails the check below.
    double lo = 1e300, hi = -1e300;
    std::istringstream in(read(dir / "shapes.obj"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("o ", 0) == 0) objects.push_back(line.substr(2));
      if (line.rfind("v ", 0) == 0) {
        // stod stops at the first space, so only the x coordinate is read.
        const double x = std::stod(line.substr(2));
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    }
    // Comparing whole vectors checks the order of the objects in the file as well as their names.
    EXPECT_EQ(objects, c.objects);
    // The tolerance is relative to the width, so each unit is held to the same precision: 0.0016
    // for 16 m, 0.16 for 1600 cm.
    EXPECT_NEAR(hi - lo, c.width, 1e-4 * c.width);
  }
}

TEST_F(CliBuild, MistakesGiveAMessageAnExitCodeAndNoOutputFile) {
  write("malformed.json", "{\"objects\": [\n  {\"type\": \"Cube\",, }\n]}\n");
  write("nan.obj", "v 0 0 0\nv 1 nan 0\nv 0 0 1\nf 1 2 3\n");
  // The maker has no name here, so the object path in the message starts with its type, giving
  // "Korvelin Maker/Pebble".
  write(
      "nan.json",
      R"({"objects": [{"type": "Korvelin Maker", "children": [{"type": "Polygon", "name": "Pebble", "file": "nan.obj"}]}]})");
  write("cube.json", R"({"objects": [{"type": "Cube"}]})");
  struct Case {
    const char* name;
    std::string args;
    int exit;
    std::vector<const char*> says;
    // Handed to the fixture's korvelin() as its second argument. Only the missing-folder case
    // turns it off, since that case gives a --plugins option of its own.
    bool plugins = true;
  };
  const Case cases[] = {
      {"a malformed scene", "build malformed.json -o out.obj", 2, {"malformed.json", "line 2"}},
      {"a NaN in an imported mesh",
       "build nan.json -o out.obj",
       2,
       {"nan.json", "\"Korvelin Maker/Pebble\"", "nan.obj", "non-finite"}},
      {"a missing scene", "build missing.json -o out.obj", 2, {"missing.json"}},
      {"an unknown output format", "build cube.json -o out.xyz", 2, {"out.xyz", "unknown mesh format"}},
      {"an unknown object", "build cube.json --object Nope -o out.obj", 2, {"\"Nope\""}},
      {"no output asked for", "build cube.json", 2, {"-o FILE"}},
      {"a missing plug-ins folder", "--plugins /no/such/folder build -o out.obj", 2, {"/no/such/folder"}, false},
      {"an output in a folder that does not exist, refused before the build", "build cube.json -o no-such-dir/out.obj", 2,
       {"no-such-dir/out.obj"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = korvelin("-q " + c.args, c.plugins);
    EXPECT_EQ(r.exit, c.exit) << r.err;
    for (const char* s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << "missing \"" << s << "\" in: " << r.err;
    // The cases share one folder, so a file left behind by one case would make the later ones fail
    // too.
    EXPECT_FALSE(fs::exists(dir / "out.obj"));
    EXPECT_FALSE(fs::exists(dir / "out.xyz"));
  }

  // A failed build leaves an existing output file as it was.
  write("keep.obj", "old");
  EXPECT_EQ(korvelin("-q build malformed.json -o keep.obj").exit, 2);
  EXPECT_EQ(read(dir / "keep.obj"), "old");
}

}  // namespace
