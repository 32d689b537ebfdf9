// Game-ready output of `korvelin build` end to end: the pivot and the ground, levels of detail with
// the triangle counts asked for, a hull that holds every point of the rock written beside it, the
// JSON summary, every bad value of the new options refused before anything is written, and the
// files of one build written together or not at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "standin/geometry/mesh.h"
#include "standin/io/mesh_import.h"
#include "standin/scenefile/json.h"
#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::Outcome;
using standin::scenefile::Json;

class BuildAssets : public korvelin::test::CliFolderTest {
 protected:
  Outcome run(const std::string& args) { return korvelin("-q " + args); }
  // `korvelin build ARGS --json` with its standard output parsed.
  Json buildJson(const std::string& args) {
    const std::string command = "cd '" + dir.string() + "' && '" KORVELIN_CLI "' -q --plugins '" +
                                korvelin::test::pluginsFolder() + "' build " + args + " --json > summary.json";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Json j;
    std::string error;
    EXPECT_TRUE(standin::scenefile::parseJson(read(dir / "summary.json"), j, error)) << error;
    return j;
  }
  // Every file under `folder` but the test's own stderr.txt, by path, with its bytes.
  std::map<std::string, std::string> files(const fs::path& folder) {
    std::map<std::string, std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.path().filename() == "stderr.txt") continue;
      found[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? read(e.path()) : "(folder)";
    }
    return found;
  }
  standin::geometry::Mesh mesh(const std::string& name) {
    standin::geometry::Mesh m;
    std::string error;
    EXPECT_TRUE(standin::io::importMesh((dir / name).string(), m, error)) << error;
    return m;
  }
};

// OBJ: a file per level and one of the hulls.
TEST_F(BuildAssets, LevelsAndAHullBesideTheRockWithTheirCountsInTheSummary) {
  const Json summary = buildJson("--preset boulder -o rock.obj --lod 3 --collision hull --hull-triangles 128 --pivot base");
  const auto& parts = summary.find("parts")->items();
  ASSERT_EQ(parts.size(), 5u);
  const int64_t full = summary.find("triangles")->asInteger();
  const char* names[] = {"rock.obj", "rock_LOD1.obj", "rock_LOD2.obj", "rock_LOD3.obj", "UCX_rock.obj"};
  const char* objects[] = {"Boulder_LOD0", "Boulder_LOD1", "Boulder_LOD2", "Boulder_LOD3", "UCX_Boulder"};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(parts[i].find("file")->asString(), names[i]);
    EXPECT_EQ(parts[i].find("object")->asString(), objects[i]);
    EXPECT_TRUE(fs::exists(dir / names[i]));
    EXPECT_NE(read(dir / names[i]).find(std::string("o ") + objects[i] + "\n"), std::string::npos);
    if (i >= 1 && i <= 3) {
      const double target = static_cast<double>(full) / static_cast<double>(1 << i);
      EXPECT_NEAR(static_cast<double>(parts[i].find("triangles")->asInteger()), target, 0.1 * target);
    }
  }
  EXPECT_LE(parts[4].find("triangles")->asInteger(), 128);
  EXPECT_EQ(summary.find("files")->items().size(), 5u);

  // The hull written holds every point of the rock written (both as read back from the files).
  const auto rock = mesh("rock.obj");
  const auto hull = mesh("UCX_rock.obj");
  const double size = summary.find("boundingBox")->find("size")->items()[1].asNumber();
  for (const auto& t : hull.polygons) {
    const standin::Vec3 n = standin::geometry::faceNormal(hull.points, t);
    for (const auto& p : rock.points) ASSERT_LE(dot(n, p - hull.points[t.a]), 1e-5 * size);
  }
  // The pivot at the base: the floor at 0, centred across it.
  const auto& min = summary.find("boundingBox")->find("min")->items();
  const auto& max = summary.find("boundingBox")->find("max")->items();
  EXPECT_NEAR(min[1].asNumber(), 0.0, 1e-9);
  EXPECT_NEAR(min[0].asNumber() + max[0].asNumber(), 0.0, 1e-9);
  EXPECT_NEAR(min[2].asNumber() + max[2].asNumber(), 0.0, 1e-9);
  EXPECT_EQ(summary.find("objects")->items()[0].find("name")->asString(), "Boulder");
  EXPECT_EQ(summary.find("summary")->items().size(), 1u) << "the generator's summary line";
  EXPECT_GE(summary.find("seconds")->find("total")->asNumber(), 0.0);
}

// GLB: every level and the hull as named objects of the one file, with their UVs.
TEST_F(BuildAssets, LodRatiosAndTheGroundInOneFileOfNamedObjects) {
  const Json summary = buildJson("--preset pebble -o p.glb --lod-ratios 0.3,0.05 --collision hull --ground");
  ASSERT_EQ(summary.find("files")->items().size(), 1u);
  const auto& parts = summary.find("parts")->items();
  ASSERT_EQ(parts.size(), 4u);
  const double full = static_cast<double>(summary.find("triangles")->asInteger());
  EXPECT_NEAR(static_cast<double>(parts[1].find("triangles")->asInteger()), 0.3 * full, 0.03 * full);
  EXPECT_NEAR(static_cast<double>(parts[2].find("triangles")->asInteger()), 0.05 * full, 0.005 * full);
  EXPECT_NEAR(summary.find("boundingBox")->find("min")->items()[1].asNumber(), 0.0, 1e-9);
  const std::string glb = read(dir / "p.glb");
  for (const char* name : {"\"Pebble_LOD0\"", "\"Pebble_LOD1\"", "\"Pebble_LOD2\"", "\"UCX_Pebble\""}) {
    EXPECT_NE(glb.find(name), std::string::npos) << name;
  }
  EXPECT_NE(glb.find("TEXCOORD_0"), std::string::npos);
}

TEST_F(BuildAssets, BadValuesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"an unknown pivot", "--pivot top", "--pivot top"},
      {"an unknown collision", "--collision box", "--collision box"},
      {"too many levels", "--lod 9", "--lod"},
      {"negative levels", "--lod -1", "--lod"},
      {"growing ratios", "--lod-ratios 0.5,0.7", "below the one before"},
      {"a ratio of 0", "--lod-ratios 0", "above 0"},
      {"a ratio of 1", "--lod-ratios 1", "below the one before"},
      {"a ratio that is no number", "--lod-ratios half", "--lod-ratios"},
      {"levels and ratios that disagree", "--lod 2 --lod-ratios 0.5", "same count"},
      {"a hull limit below 20", "--collision hull --hull-triangles 5", "--hull-triangles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run("build --preset pebble -o out.glb " + c.args);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(dir)) {
      EXPECT_EQ(e.path().filename(), "stderr.txt") << "written: " << e.path();
    }
  }
  const Outcome r = run("build --preset pebble --save s.json --json");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("give -o FILE"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "s.json"));
}

// A build whose files cannot all be put in place leaves none of them: the folder holds what it
// held before, an earlier build's files byte for byte. (A GLB or FBX holds the levels and the
// hull in its one file, which is written whole or not at all on its own.) The failure is injected into the n-th
// rename that puts a file in place (they go in name order: "UCX_" sorts first).
TEST_F(BuildAssets, AFailurePuttingTheFilesInPlaceLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    const char* output;
    std::string args;
    const char* failAt;
    bool earlier;  // an earlier build wrote the same files first
  };
  const Case cases[] = {
      {"levels as OBJ, the second file", "rock.obj", "--lod 2", "2", false},
      {"levels and a hull as OBJ, the last file", "rock.obj", "--lod 2 --collision hull", "8", false},
      {"over an earlier build's levels and hull", "rock.obj", "--lod 2 --collision hull", "4", true},
      {"levels as PLY, the second file", "rock.ply", "--lod 3", "2", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = "case" + std::to_string(++n);
    fs::create_directories(dir / folder);
    const std::string args = " -o " + folder + "/" + c.output + " " + c.args;
    if (c.earlier) {
      ASSERT_EQ(run("build --preset pebble --seed 1" + args).exit, 0);
    }
    const auto before = files(dir / folder);
    ::setenv("KORVELIN_FAIL_COMMIT", c.failAt, 1);
    const Outcome r = run("build --preset pebble --seed 2" + args);
    ::unsetenv("KORVELIN_FAIL_COMMIT");
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("cannot replace"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("none of the files was written"), std::string::npos) << r.err;
    EXPECT_EQ(files(dir / folder), before);
  }
}

TEST_F(BuildAssets, AFolderWhereALevelOrTheHullGoesIsRefusedBeforeTheBuild) {
  for (const char* taken : {"rock_LOD2.obj", "UCX_rock.obj"}) {
    SCOPED_TRACE(taken);
    fs::create_directories(dir / taken);
    const Outcome r = run("build --preset pebble -o rock.obj --lod 2 --collision hull");
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_NE(r.err.find(std::string(taken) + ": is a folder"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "rock.obj"));
    EXPECT_FALSE(fs::exists(dir / "rock_LOD1.obj"));
    fs::remove(dir / taken);
  }
}

// Files put in place together clear the temporaries that ended processes left beside them, as a
// single write does, and leave no staging folder behind.
TEST_F(BuildAssets, LevelsClearTheTemporariesEndedProcessesLeftBesideThem) {
  // 999999999 is past any process id; process 1 is always running.
  write("rock_LOD1.obj.partial-999999999", "left by a process that ended");
  write("rock.obj.partial-999999999", "left by a process that ended");
  write("rock_LOD1.obj.partial-1", "still being written");
  fs::create_directories(dir / ".korvelin-staging-999999999");
  ASSERT_EQ(run("build --preset pebble -o rock.obj --lod 1").exit, 0);
  EXPECT_FALSE(fs::exists(dir / "rock_LOD1.obj.partial-999999999"));
  EXPECT_FALSE(fs::exists(dir / "rock.obj.partial-999999999"));
  EXPECT_TRUE(fs::exists(dir / "rock_LOD1.obj.partial-1"));
  EXPECT_FALSE(fs::exists(dir / ".korvelin-staging-999999999"));
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".korvelin-staging-"), std::string::npos) << e.path();
  }
}

}  // namespace
