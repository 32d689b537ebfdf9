// Exports of a mesh large enough that the writers format, split and copy on several threads: the
// file must not depend on how many, and (under the thread sanitizer, where this suite runs in CI)
// the threads must not race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "standin/geometry/primitives.h"
#include "standin/io/mesh_export.h"

namespace standin::io {
namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;

// A sphere of about 74 thousand polygons (past every writer's threshold for threads) with its top
// cut flat, so Phong normals split along the cut, and its latitude/longitude UVs with their seam:
// the kinds of vertex split the writers share out.
geometry::Mesh cutSphere() {
  geometry::Mesh mesh = geometry::makeSphere({100.0, 384, geometry::SphereType::Standard});
  for (Vec3& p : mesh.points) p.y = std::min(p.y, 60.0);
  return mesh;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExportThreads : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "korvelin-export-threads-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_P(ExportThreads, TheFileIsTheSameOnAnyNumberOfThreads) {
  const std::string extension = GetParam();
  ExportObject rock{"rock", cutSphere(), {"Stone", {0.5, 0.4, 0.3}}, 30.0 * kPi / 180.0};
  ExportObject second = rock;
  second.name = "second";
  for (Vec3& p : second.mesh.points) p.x += 300.0;
  const ExportObject objects[] = {rock, second};
  std::string first;
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    MeshExportOptions options;
    options.threads = threads;
    // The same name in a folder of its own: an OBJ names its .mtl.
    const fs::path folder = dir_ / std::to_string(threads);
    fs::create_directory(folder);
    const fs::path file = folder / ("rock" + extension);
    ASSERT_EQ(exportObjects(file.string(), objects, options), "");
    const std::string bytes = read(file);
    ASSERT_GT(bytes.size(), 1000000u);
    if (threads == 1) {
      first = bytes;
    } else {
      EXPECT_TRUE(bytes == first) << file << " differs from the file written on one thread";
    }
  }
  // From tables made beforehand, the same file.
  {
    PreparedExport prepared;
    MeshExportOptions options;
    options.threads = 3;
    ASSERT_EQ(prepareExport(objects, options, prepared), "");
    const fs::path folder = dir_ / "prepared";
    fs::create_directory(folder);
    const fs::path file = folder / ("rock" + extension);
    ASSERT_EQ(exportObjects(file.string(), prepared), "");
    EXPECT_TRUE(read(file) == first) << file << " differs from the file written without prepared tables";
  }
  // What encodeObjects keeps in memory is the file's bytes (an OBJ's without the line naming its
  // .mtl, which only a file has).
  if (extension == ".obj") {
    const std::size_t at = first.find("mtllib rock.mtl\n");
    ASSERT_NE(at, std::string::npos);
    first.erase(at, std::string("mtllib rock.mtl\n").size());
  }
  std::string encoded;
  MeshExportOptions options;
  options.threads = 4;
  ASSERT_EQ(encodeObjects(*meshFormatForPath("x" + extension), objects, options, encoded), "");
  EXPECT_TRUE(encoded == first);
}

// A line longer than a whole chunk of the longest lines (a material name of 600 thousand
// characters) among lines formatted on threads: written whole, in its place, as on one thread.
TEST(ExportThreadsObj, ALineLongerThanAChunkIsWrittenWhole) {
  const std::string name(600000, 'n');
  const ExportObject objects[] = {{"rock", cutSphere(), {name, {0.5, 0.4, 0.3}}, 30.0 * kPi / 180.0}};
  std::string one, four;
  MeshExportOptions options;
  options.threads = 1;
  ASSERT_EQ(encodeObjects(MeshFormat::Obj, objects, options, one), "");
  options.threads = 4;
  ASSERT_EQ(encodeObjects(MeshFormat::Obj, objects, options, four), "");
  EXPECT_TRUE(four == one);
  const std::size_t at = four.find("\nusemtl n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(four.compare(at + 8, name.size() + 3, name + "\nf "), 0);
}

// One set of prepared tables, every format written from it at once on threads of their own: each
// file is the one written alone.
TEST(ExportPrepared, SeveralFilesFromOnePreparedExportAtOnce) {
  std::string pattern = (fs::path(::testing::TempDir()) / "korvelin-export-prepared-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directories(dir / "alone");
  fs::create_directories(dir / "shared");
  const ExportObject objects[] = {{"rock", cutSphere(), {"Stone", {0.5, 0.4, 0.3}}, 30.0 * kPi / 180.0}};
  PreparedExport prepared;
  ASSERT_EQ(prepareExport(objects, {}, prepared), "");
  std::vector<std::string> problems(meshExportFormats().size());
  std::vector<std::thread> writers;
  for (std::size_t f = 0; f < problems.size(); ++f) {
    const std::string name = "rock" + std::string(meshExportFormats()[f].extension);
    writers.emplace_back([&, f, name] { problems[f] = exportObjects((dir / "shared" / name).string(), prepared); });
  }
  for (std::thread& w : writers) w.join();
  for (std::size_t f = 0; f < problems.size(); ++f) {
    const std::string name = "rock" + std::string(meshExportFormats()[f].extension);
    SCOPED_TRACE(name);
    EXPECT_EQ(problems[f], "");
    ASSERT_EQ(exportObjects((dir / "alone" / name).string(), objects), "");
    EXPECT_TRUE(read(dir / "shared" / name) == read(dir / "alone" / name));
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, ExportThreads, ::testing::Values(".obj", ".ply", ".stl", ".glb", ".fbx"),
                         [](const auto& param) { return std::string(param.param).substr(1); });

}  // namespace
}  // namespace standin::io
