// Presets and batches end to end: every preset loads, builds and has its thumbnail; a batch writes
// one file per variation that equals what `korvelin build` writes for the same values, a contact
// sheet and an index; a batch asked wrongly writes nothing, and one whose files cannot all be put in
// place leaves its folder as it was. describe and press start from presets too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "standin/image/image.h"
#include "standin/scenefile/json.h"
#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::Outcome;
using standin::scenefile::Json;

// Adds two helpers to the folder fixture. Commands go through run(), and the files they leave in
// dir are read back either as raw text, for byte comparisons, or through json().
class Workflow : public korvelin::test::CliFolderTest {
 protected:
  Outcome run(const std::string& args) { return korvelin("-q " + args); }
  // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
  // function that returns one. A parse failure is therefore recorded and the caller carries on
  // with j as the parser left it.
  Json json(const fs::path& file) {
    Json j;
    std::string error;
    EXPECT_TRUE(standin::scenefile::parseJson(read(file), j, error)) << file << ": " << error;
    return j;
  }
};

// Points into the source tree, not the test's folder: thumbnails and scenes are checked where they
// are kept, while the built meshes go to dir.
const fs::path kPresets = fs::path(KORVELIN_SOURCE_DIR) / "examples" / "presets";

TEST_F(Workflow, EveryPresetBuildsHasAThumbnailAndIsItsOwnRock) {
  // Compared as a vector, so the order counts too: a new preset must be entered here at the
  // position where the command lists it.
  const std::vector<std::string> expected = {"boulder", "cliff-chunk", "crystal-edged", "layered-sandstone",
                                             "pebble", "rubble", "volcanic"};
  // Calls the shell directly to redirect standard output into a file that json() can parse. The
  // single quotes keep a path with spaces in one piece.
  const std::string list_command = "'" KORVELIN_CLI "' presets --json > '" + (dir / "presets.json").string() + "'";
  ASSERT_EQ(std::system(list_command.c_str()), 0);
  const Json list = json(dir / "presets.json");
  std::vector<std::string> names;
  for (const Json& p : list.items()) names.push_back(p.find("name")->asString());
  EXPECT_EQ(names, expected);

  // Sets drop duplicates, so their sizes reach the number of presets only if no two presets share
  // an entry.
  std::set<std::string> bases, stacks;
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    const Outcome r = run("build --preset " + name + " -o " + name + ".obj");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_GT(fs::file_size(dir / (name + ".obj")), 1000u);
    standin::image::Image thumb;
    std::string error;
    EXPECT_TRUE(standin::image::readImage((kPresets / (name + ".png")).string(), thumb, error)) << error;
    // Each preset stands on a base of its own and stacks noise of its own.
    const Json scene = json(kPresets / (name + ".json"));
    // Relies on the layout of the preset scenes: the generator is the first object and its base is
    // the first child.
    const Json& rock = scene.find("objects")->items()[0];
    // The base is turned back into text so the set compares its whole content; two bases differ as
    // soon as one written value does.
    bases.insert(standin::scenefile::writeJson(rock.find("children")->items()[0]));
    std::string stack;
    // The space keeps neighbouring numbers apart: types 1 and 12 give "1 12 ", types 11 and 2 give
    // "11 2 ", and without it both would read "112". Only the types and their order count, so two
    // presets that differ just in layer strengths would collide.
    for (const Json& layer : rock.find("layers")->items()) stack += std::to_string(layer.find("Noise Type")->asInteger()) + " ";
    stacks.insert(stack);
  }
  EXPECT_EQ(bases.size(), expected.size());
  EXPECT_EQ(stacks.size(), expected.size());
}

TEST_F(Workflow, ABatchWritesEachVariationAsBuildWouldWithASheetAndAnIndex) {
  const Outcome r = run("batch --preset pebble --count 4 --format obj --thumbnail 64x48 --samples 1 -o out");
  ASSERT_EQ(r.exit, 0) << r.err;
  const Json index = json(dir / "out" / "index.json");
  const auto& variations = index.find("variations")->items();
  ASSERT_EQ(variations.size(), 4u);
  std::set<std::string> contents;
  for (std::size_t i = 0; i < variations.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& v = variations[i];
    const std::string file = v.find("file")->asString();
    // With --count alone the seeds run from 1, and the file name carries the seed: index 0 is
    // pebble-seed-1.obj and index 3 is pebble-seed-4.obj.
    EXPECT_EQ(file, "pebble-seed-" + std::to_string(i + 1) + ".obj");
    EXPECT_EQ(v.find("seed")->asInteger(), static_cast<int64_t>(i + 1));
    EXPECT_GT(v.find("polygons")->asInteger(), 0);
    const std::string made = read(dir / "out" / file);
    contents.insert(made);
    // The same file as `build` writes under the same name (an OBJ names its .mtl).
    fs::create_directories(dir / "single");
    ASSERT_EQ(run("build --preset pebble --seed " + std::to_string(i + 1) + " -o single/" + file).exit, 0);
    // Whole files are compared, so anything that depends on the run, such as the output folder
    // written into the mesh, would fail here.
    EXPECT_EQ(made, read(dir / "single" / file));
  }
  EXPECT_EQ(contents.size(), 4u) << "the seeds make different rocks";
  standin::image::Image sheet;
  std::string error;
  ASSERT_TRUE(standin::image::readImage((dir / "out" / "contact-sheet.png").string(), sheet, error)) << error;
  // Four pictures of 64x48 in two columns and two rows need at least 128x96. The lower bound
  // leaves room for whatever else the sheet draws around them.
  EXPECT_GE(sheet.width(), 2 * 64);
  EXPECT_GE(sheet.height(), 2 * 48);
}

TEST_F(Workflow, ABatchWithoutTheSheetWritesTheSameRocksAndNoPictures) {
  // This run with a sheet is the reference; the second uses the same preset, count and format, so
  // the rocks must match file by file.
  ASSERT_EQ(run("batch --preset pebble --count 3 --format obj --thumbnail 64x48 --samples 1 -o full").exit, 0);
  const Outcome r = run("batch --preset pebble --count 3 --format obj --no-sheet -o bare");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "bare" / "contact-sheet.png"));
  const Json index = json(dir / "bare" / "index.json");
  // The key stays in the index with a null value when there is no sheet; find() is dereferenced
  // here, so leaving the key out would not do.
  EXPECT_TRUE(index.find("contactSheet")->isNull());
  const auto& variations = index.find("variations")->items();
  ASSERT_EQ(variations.size(), 3u);
  for (const Json& v : variations) {
    const std::string file = v.find("file")->asString();
    SCOPED_TRACE(file);
    EXPECT_EQ(read(dir / "bare" / file), read(dir / "full" / file));
  }
}

TEST_F(Workflow, VaryStepsAControlFromOneEndToTheOther) {
  const Outcome r = run("batch --preset pebble --vary 'Pebble.Layer 1.Strength=10%..40%' --count 4 --format stl "
                        "--thumbnail 32x24 --samples 1 -o out --columns 4");
  ASSERT_EQ(r.exit, 0) << r.err;
  const Json index = json(dir / "out" / "index.json");
  // Both ends are included: from 10% to 40% in 4 variations the step is (40 - 10) / (4 - 1) = 10%.
  const char* steps[] = {"10%", "20%", "30%", "40%"};
  const auto& variations = index.find("variations")->items();
  ASSERT_EQ(variations.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(variations[i].find("values")->find("Pebble.Layer 1.Strength")->asString(), steps[i]);
    // When a control is varied instead of the seed, the index holds a null seed and the files are
    // numbered plainly from 1, without "seed" in the name.
    EXPECT_TRUE(variations[i].find("seed")->isNull());
    EXPECT_TRUE(fs::exists(dir / "out" / ("pebble-" + std::to_string(i + 1) + ".stl")));
  }
  // Compares the two ends of the range, 10% and 40%, to show that the value reaches the mesh and
  // not just the index.
  EXPECT_NE(read(dir / "out" / "pebble-1.stl"), read(dir / "out" / "pebble-4.stl"));
}

TEST_F(Workflow, PresetsAndBatchesAskedWronglyExitTwoAndWriteNothing) {
  write("a-file", "");
  struct Case {
    const char* name;
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"an unknown preset", "build --preset marble -o out/x.obj", "no preset \"marble\"; the presets: boulder"},
      {"a preset and a scene", "build a.json --preset pebble -o out/x.obj", "not both"},
      {"no variations asked", "batch --preset pebble -o out", "--count N"},
      {"no output folder", "batch --preset pebble --count 2", "-o DIR"},
      {"seeds backwards", "batch --preset pebble --seeds 5..1 -o out", "FIRST <= LAST"},
      {"seeds and a count", "batch --preset pebble --seeds 1..3 --count 3 -o out", "not both"},
      {"a count of 0", "batch --preset pebble --count 0 -o out", "--count"},
      {"a vary without a range", "batch --preset pebble --vary Pebble.Seed=3 -o out", "FROM..TO"},
      {"a vary of words", "batch --preset pebble --vary Pebble.Seed=a..b -o out", "numbers"},
      {"a vary of a control that is not there", "batch --preset pebble --vary Pebble.Hardness=1..2 -o out",
       "Hardness"},
      {"a vary past a limit", "batch --preset pebble --vary Pebble.Subdivisions=2..12 --count 3 -o out",
       "from 0 to 8"},
      {"an unknown format", "batch --preset pebble --count 2 --format xyz -o out", "unknown mesh format"},
      {"a file as the folder", "batch --preset pebble --count 2 -o a-file", "not a folder"},
      {"a thumbnail too small", "batch --preset pebble --count 2 --thumbnail 4x4 -o out", "--thumbnail"},
      {"describe, an unknown preset", "describe --preset marble", "no preset \"marble\"; the presets: boulder"},
      {"describe, a preset and a scene", "describe a.json --preset pebble", "not both"},
      {"press, an unknown preset", "press --preset marble --control About -o out/s.json",
       "no preset \"marble\"; the presets: boulder"},
      {"press, a preset and a scene", "press a.json --preset pebble --control About -o out/s.json", "not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(fs::file_size(dir / "a-file"), 0u);
  }
}

// The previews of many workers at once wear materials prepared once for all of them, while each
// worker's export prepares and releases its own: the sheet is the same as one worker's, and no
// cell is the red of a failed one.
TEST_F(Workflow, TheSheetIsTheSameWhateverTheNumberOfWorkers) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const Outcome r = run(std::string("batch --preset layered-sandstone --count 6 --thumbnail 48x36 --columns 6") +
                          " --jobs " + jobs + " -o sheet" + jobs);
    ASSERT_EQ(r.exit, 0) << r.err;
  }
  EXPECT_EQ(read(dir / "sheet1" / "contact-sheet.png"), read(dir / "sheet4" / "contact-sheet.png"));
  standin::image::Image sheet;
  std::string error;
  ASSERT_TRUE(standin::image::readImage((dir / "sheet4" / "contact-sheet.png").string(), sheet, error)) << error;
  // Each cell shows its rock as `render` shows it (whose more rays per pixel only lower the noise):
  // the mean colour of the middle of the picture, all rock, within 0.045 (one ray a pixel leaves
  // up to 0.035 of noise there; a preview whose shared material lost its preparation is off by 0.06
  // or more).
  for (int cell = 0; cell < 6; ++cell) {
    SCOPED_TRACE(cell);
    const std::string seed = std::to_string(cell + 1);
    ASSERT_EQ(run("render --preset layered-sandstone --seed " + seed + " --size 48x36 -o r" + seed + ".png").exit, 0);
    standin::image::Image render;
    ASSERT_TRUE(standin::image::readImage((dir / ("r" + seed + ".png")).string(), render, error)) << error;
    double preview[3] = {0, 0, 0}, rendered[3] = {0, 0, 0};
    for (int y = 12; y < 24; ++y) {
      for (int x = 16; x < 32; ++x) {
        const standin::image::Rgb p = sheet.at(8 + cell * (48 + 8) + x, 8 + y), q = render.at(x, y);
        preview[0] += p.r, preview[1] += p.g, preview[2] += p.b;
        rendered[0] += q.r, rendered[1] += q.g, rendered[2] += q.b;
      }
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(preview[k] / (16 * 12), rendered[k] / (16 * 12), 0.045) << k;
  }
}

TEST_F(Workflow, DescribeAndPressStartFromAPreset) {
  // Only the preset's scene has an object named "Boulder".
  EXPECT_EQ(run("describe --preset boulder --object Boulder").exit, 0);
  const Outcome r = run("press --preset boulder --object Boulder --control About -o pressed.json");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(read(dir / "pressed.json").find("\"Boulder\""), std::string::npos);
}

// The batch's meshes, sheet and index go in place together or not at all. The failure is injected
// into the n-th rename that puts a file in place (in name order: the sheet, the index, the meshes).
TEST_F(Workflow, ABatchWhoseFilesCannotAllBePutInPlaceLeavesTheFolderAsItWas) {
  auto files = [](const fs::path& folder) {
    std::map<std::string, std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& e : fs::directory_iterator(folder)) found[e.path().filename().string()] = read(e.path());
    return found;
  };
  struct Case {
    const char* name;
    const char* failAt;
    bool earlier;  // an earlier batch filled the folder first
  };
  const Case cases[] = {
      {"a new folder, the second file", "2", false},
      {"a new folder, the last file", "8", false},
      {"over an earlier batch, a mesh", "5", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = "case" + std::to_string(++n);
    const std::string args = " --format obj --thumbnail 32x24 -o " + folder;
    if (c.earlier) {
      ASSERT_EQ(run("batch --preset pebble --seeds 1..3" + args).exit, 0);
    }
    const auto before = files(dir / folder);
    ::setenv("KORVELIN_FAIL_COMMIT", c.failAt, 1);
    const Outcome r = run("batch --preset pebble --seeds 4..6" + args);
    ::unsetenv("KORVELIN_FAIL_COMMIT");
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("none of the files was written"), std::string::npos) << r.err;
    EXPECT_EQ(files(dir / folder), before);
    EXPECT_EQ(fs::exists(dir / folder), c.earlier) << "a folder the batch made goes when it stays empty";
  }
}

}  // namespace
