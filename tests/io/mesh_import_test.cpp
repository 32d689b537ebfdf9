// Mesh import: the reading process keeps every failure of the reader out of the host's process
// (a crash, a hang, an exhausted address space, an exception), the host believes no reply it has
// not checked, and an exported scene imported again lands where it was in host space, facing the
// same way, in every format and unit.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "standin/geometry/primitives.h"
#include "standin/io/mesh_bounds.h"
#include "standin/io/mesh_export.h"
#include "standin/io/mesh_import.h"
#include "standin/io/mesh_read.h"
#include "standin/util/memory.h"
#include "tests/geometry/shapes.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace standin::io {
namespace {

using detail::FileMesh;
using geometry::Mesh;

constexpr bool kSanitizer = korvelin::test::kAddressSanitizer || korvelin::test::kThreadSanitizer;

std::string goodReader(const std::string&, FileMesh& out) {
  out.mesh = geometry::testing::loneTriangle();
  out.centimetresPerUnit = 2.54;
  return {};
}
std::string refusingReader(const std::string&, FileMesh&) { return "no mesh in \x1b[31mthe file\n"; }
std::string crashingReader(const std::string&, FileMesh&) {
  std::raise(SIGSEGV);
  return {};
}
std::string abortingReader(const std::string&, FileMesh&) { std::abort(); }
std::string hangingReader(const std::string&, FileMesh&) {
  for (;;) ::pause();
}
std::string throwingReader(const std::string&, FileMesh&) { throw std::runtime_error("bad header"); }
std::string exhaustingReader(const std::string&, FileMesh& out) {
  // Grows until an allocation fails: only the capped address space ends it.
  std::vector<std::vector<char>> blocks;
  for (;;) blocks.emplace_back(std::size_t{64} << 20, 'x');
  out.mesh.points.resize(blocks.size());
  return {};
}

struct ReaderCase {
  const char* name;
  detail::MeshReader reader;
  const char* says;  // empty: the read succeeds
  bool needsAddressSpaceCap = false;
  bool crash = false;  // a sanitizer build reports the crash itself and ends the child its own way
};

// The reader runs in a child: whatever it does, the host gets one line back and goes on.
TEST(MeshReadingProcess, EveryEndOfTheReaderBecomesOneLine) {
  const ReaderCase cases[] = {
      {"a good mesh", goodReader, ""},
      {"the reader's own message, control bytes escaped", refusingReader, "no mesh in \\x1b[31mthe file\\n"},
      {"a crash", crashingReader, "the mesh reader crashed on the file (Segmentation fault)", false, true},
      {"an abort", abortingReader, "the mesh reader crashed on the file (Aborted)", false, true},
      {"a hang", hangingReader, "reading the file took longer than 1 s (the mesh reader was stopped)"},
      {"an exception", throwingReader, "the mesh library failed (bad header)"},
      {"an allocation past the budget", exhaustingReader, "needs more than the memory budget of 256 MiB", true},
  };
  const std::uint64_t budget = util::memoryBudget();
  util::setMemoryBudget(std::uint64_t{256} << 20);
  for (const ReaderCase& c : cases) {
    if (c.needsAddressSpaceCap && kSanitizer) continue;
    SCOPED_TRACE(c.name);
    FileMesh mesh;
    const std::string problem = detail::readInChildProcess("any.obj", c.reader, 1, mesh);
    if (std::strlen(c.says) == 0) {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(mesh.mesh.points, geometry::testing::loneTriangle().points);
      EXPECT_EQ(mesh.centimetresPerUnit, 2.54);
    } else {
      EXPECT_NE(problem.find(c.crash && kSanitizer ? "the mesh reader " : c.says), std::string::npos) << problem;
      EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
  }
  util::setMemoryBudget(budget);
}

// A reply is believed only when all of it adds up.
TEST(MeshReadingProcess, ABrokenReplyIsRefusedWhole) {
  FileMesh triangle;
  triangle.mesh = geometry::testing::loneTriangle();
  std::string good;
  detail::encodeMeshReply(triangle, good);
  const auto patched = [&](std::size_t at, const void* bytes, std::size_t n) {
    std::string s = good;
    std::memcpy(s.data() + at, bytes, n);
    return s;
  };
  const std::uint64_t manyPoints = 1ull << 60;
  const double nan = std::nan("");
  const std::int32_t pastTheEnd = 3, negative = -1;
  const std::size_t polygons = 29 + 3 * 24;  // past the head and the three points
  const struct {
    const char* name;
    std::string reply;
    const char* says;
  } cases[] = {
      {"empty", "", "the mesh reader's reply is broken"},
      {"another magic", "KVMX" + good.substr(4), "the mesh reader's reply is broken"},
      {"cut short", good.substr(0, good.size() - 1), "the mesh reader's reply is broken"},
      {"one byte too many", good + "x", "the mesh reader's reply is broken"},
      {"a point count past the bytes", patched(13, &manyPoints, 8), "the mesh reader's reply is broken"},
      {"a non-finite point", patched(29, &nan, 8), "a point is not finite"},
      {"a corner past the points", patched(polygons + 4, &pastTheEnd, 4), "refers to a point that is not there"},
      {"a negative corner", patched(polygons, &negative, 4), "refers to a point that is not there"},
      {"a non-finite unit", patched(5, &nan, 8), "the mesh reader's reply is broken"},
      {"a problem longer than it says", std::string("KVMR\x02\x05\x00\x00\x00oops", 12),
       "the mesh reader's reply is broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileMesh out;
    out.mesh.points = {{7, 7, 7}};
    EXPECT_NE(detail::decodeReply(c.reply, out).find(c.says), std::string::npos);
    EXPECT_EQ(out.mesh.points.size(), 1u) << "a refused reply changed the mesh";
  }
  FileMesh back;
  EXPECT_EQ(detail::decodeReply(good, back), "");
  EXPECT_EQ(back.mesh.polygons, triangle.mesh.polygons);
  // Points without polygons, and nothing at all, are well-formed replies (found by fuzzing: the
  // empty arrays were copied through null storage).
  for (const std::size_t points : {std::size_t{3}, std::size_t{0}}) {
    FileMesh loose;
    loose.mesh.points.assign(points, Vec3{1, 2, 3});
    std::string reply;
    detail::encodeMeshReply(loose, reply);
    FileMesh out;
    EXPECT_EQ(detail::decodeReply(reply, out), "");
    EXPECT_EQ(out.mesh.points.size(), points);
    EXPECT_TRUE(out.mesh.polygons.empty());
  }
}

// Broken OBJ files one after another in one process: the library once corrupted its heap after
// many of them (no single file did). Each now ends with a message naming the file or a valid mesh,
// and the host's heap never holds the library's reading (the address-sanitizer build runs this).
TEST(MeshReadingProcess, ManyBrokenObjFilesInOneProcessLeaveTheHostWhole) {
  const char* const broken[] = {
      "v 0 0 0\nv 1 0 0\nf 1 2 9\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -7\n",
      "v 0 0 0\nf\nf 1\nf 1 1\n",
      "v a b c\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt x\nvn 1\nf 1/9/9 2/9/9 3/9/9\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/2/3/4/5 2// 3///\n",
      "mtllib missing.mtl\nusemtl none\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
      "o only\ng names\ns 1\n",
      "v 1e999 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3 4 5 6 7 8 9 10 11 12\n",
  };
  korvelin::test::TempFolder folder("korvelin-broken-obj");
  for (int round = 0; round < 20; ++round) {
    for (std::size_t i = 0; i < std::size(broken); ++i) {
      const std::string file = folder.write("broken" + std::to_string(i) + ".obj", broken[i]);
      Mesh mesh;
      std::string error;
      if (importMeshToHost(file, LengthUnit::Metre, mesh, error)) {
        EXPECT_EQ(geometry::validate(mesh), "") << i;
      } else {
        EXPECT_EQ(error.rfind(file + ": ", 0), 0u) << error;
      }
    }
  }
}

// A binary FBX of version `version` (7400: 32-bit record fields; 7500: 64-bit) holding one record
// "Geometry" with a nested record "Vertices" of one raw double array claiming `values` values in 8
// stored bytes, each list closed by its null record.
std::string binaryFbx(std::uint32_t version, std::uint32_t values) {
  const bool wide = version >= 7500;
  const auto word = [&](std::string& s, std::uint64_t v) {
    s.append(reinterpret_cast<const char*>(&v), wide ? 8 : 4);  // little-endian, as the machine
  };
  const std::size_t head = wide ? 25 : 13;
  std::string array = "d";
  for (const std::uint32_t v : {values, 0u, 8u}) array.append(reinterpret_cast<const char*>(&v), 4);
  array.append(8, '\0');
  std::string s("Kaydara FBX Binary  \0\x1a\0", 23);
  s.append(reinterpret_cast<const char*>(&version), 4);
  const std::size_t geometryAt = s.size();
  const std::size_t verticesAt = geometryAt + head + 8;
  const std::size_t verticesEnd = verticesAt + head + 8 + array.size();
  const std::size_t geometryEnd = verticesEnd + head;  // its children's null record
  word(s, geometryEnd);
  word(s, 0);
  word(s, 0);
  s += '\x08';
  s += "Geometry";
  word(s, verticesEnd);
  word(s, 1);
  word(s, array.size());
  s += '\x08';
  s += "Vertices";
  s += array;
  s.append(head, '\0');  // closes Geometry's children
  s.append(head, '\0');  // closes the top level
  return s;
}

// The walk of binary FBX records takes both widths of record fields and nested lists, and finds an
// array claiming more than it stores in either.
TEST(MeshHeaderCounts, BinaryFbxRecordsAreWalkedInBothVersions) {
  korvelin::test::TempFolder folder("korvelin-fbx-counts");
  const struct {
    const char* name;
    std::uint32_t version, values;
    const char* says;  // empty: accepted
  } cases[] = {
      {"7.4, an array as long as it stores", 7400, 1, ""},
      {"7.5, an array as long as it stores", 7500, 1, ""},
      {"7.4, an array claiming more", 7400, 1000000, "has an array claiming 1000000 values in 8 stored bytes"},
      {"7.5, an array claiming more", 7500, 1000000, "has an array claiming 1000000 values in 8 stored bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.write("m.fbx", binaryFbx(c.version, c.values));
    const std::string problem = checkMeshHeader(file, std::filesystem::file_size(file));
    if (std::strlen(c.says) == 0) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
  }
}

Mesh placed(Mesh mesh, const Vec3& at) {
  for (Vec3& p : mesh.points) p += at;
  return mesh;
}

// In host space: a wedge (its top sloping down toward +X, so a mirror image differs) at +X, a
// sphere at +Y and a dodecahedron at -Z, toward the viewer.
std::vector<ExportObject> chiralScene() {
  Mesh wedge = geometry::makeCube({Vec3{100, 100, 100}, 1, 1, 1});
  for (Vec3& p : wedge.points) {
    if (p.y > 0 && p.x > 0) p.y = -25;
  }
  std::vector<ExportObject> objects(3);
  objects[0] = {"Right", placed(wedge, {300, 0, 0}), {}, 0.0};
  objects[1] = {"Up", placed(geometry::makeSphere({}), {0, 300, 0}), {}, std::nullopt};
  objects[2] = {"Front", placed(geometry::makePlatonic({100, geometry::PlatonicType::Dodecahedron}), {0, 0, -300}),
                {}, 0.0};
  return objects;
}

// Exported and imported again: every point where it was in host space and every face turned the
// same way, whatever axes, handedness and unit the format has.
TEST(MeshImportToHost, AnExportedSceneComesBackWhereItWas) {
  const struct {
    const char* name;
    const char* file;
    LengthUnit units;
    bool fbxText;
  } cases[] = {
      {"OBJ in metres", "scene.obj", LengthUnit::Metre, false},
      {"OBJ in inches", "scene.obj", LengthUnit::Inch, false},
      {"PLY in millimetres", "scene.ply", LengthUnit::Millimetre, false},
      {"STL in centimetres", "scene.stl", LengthUnit::Centimetre, false},
      {"GLB (always metres)", "scene.glb", LengthUnit::Inch, false},
      {"FBX in inches (the file says so)", "scene.fbx", LengthUnit::Inch, false},
      {"FBX in metres", "scene.fbx", LengthUnit::Metre, false},
      {"text FBX in inches (the file says so)", "scene.fbx", LengthUnit::Inch, true},
      {"text FBX in metres", "scene.fbx", LengthUnit::Metre, true},
  };
  const std::vector<ExportObject> scene = chiralScene();
  Mesh original;
  double volume = 0.0;
  for (const ExportObject& o : scene) {
    for (const Vec3& p : o.mesh.points) original.points.push_back(p);
    volume += geometry::signedVolume(o.mesh);
  }
  korvelin::test::TempFolder folder("korvelin-import");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MeshExportOptions options;
    options.units = c.units;
    options.fbxText = c.fbxText;
    const std::string file = folder.file(c.file);
    ASSERT_EQ(exportObjects(file, scene, options), "");
    Mesh back;
    std::string error;
    // The unit the importer is told is the export's; FBX and glTF must not need it.
    const LengthUnit told = std::string(c.file) == "scene.obj" || std::string(c.file) == "scene.ply" ||
                                    std::string(c.file) == "scene.stl"
                                ? c.units
                                : LengthUnit::Millimetre;
    ASSERT_TRUE(importMeshToHost(file, told, back, error)) << error;
    ASSERT_EQ(back.points.size(), original.points.size());
    for (const Vec3& p : original.points) {
      double nearest = 1e300;
      for (const Vec3& q : back.points) nearest = std::min(nearest, length(p - q));
      ASSERT_LT(nearest, 1e-3) << "no point near (" << p.x << ", " << p.y << ", " << p.z << ")";
    }
    EXPECT_NEAR(geometry::signedVolume(back), volume, 1e-4 * std::fabs(volume)) << "the faces turned";
  }
}

}  // namespace
}  // namespace standin::io
