// The command line's conventions end to end: every mistake in what was asked exits 2 with one
// "korvelin" line that names it, and writes nothing; values given with --set and --seed are held
// to the same checks as a scene file's and build the same rock as the scene file that holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "standin/scenefile/json.h"
#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;
using korvelin::test::Outcome;

class Conventions : public korvelin::test::CliFolderTest {
 protected:
  Outcome run(const std::string& args) { return korvelin("-q " + args); }
};

// One generator over one cube. The tests address it as Rock and change its Seed 5 and Subdivisions
// 2. It lists no layers, yet Layer 1 can be set on it while Layer 3 is refused.
constexpr const char* kSmallRock =
    R"({"objects": [{"type": "Korvelin Maker", "name": "Rock", "parameters": {"Subdivisions": 2, "Seed": 5},
        "children": [{"type": "Cube", "name": "Base"}]}]})";

TEST_F(Conventions, UsageMistakesExitTwoWithTheToolsOwnMessageAndWriteNothing) {
  write("rock.json", kSmallRock);
  struct Case {
    const char* name;
    std::string args;
    // Each of these must occur somewhere in the message, in any order.
    std::vector<const char*> says;
  };
  // Options are named in their long form, so a bare -o is reported as --output. The numeric rows
  // sit just past a limit where they can: Subdivisions 9 against a top of 8, and seed 4294967296,
  // which is 2^32, one more than 32 bits hold.
  const Case cases[] = {
      {"an unknown command", "bogus", {"no command \"bogus\"", "build", "render"}},
      {"no command at all", "", {"a command is needed"}},
      {"an unknown option", "build rock.json -o out.obj --frobnicate", {"korvelin build:", "--frobnicate"}},
      {"an option without its value", "build rock.json -o", {"korvelin build:", "--output"}},
      {"a value out of range", "build rock.json -o out.obj --threads 0", {"--threads", "0"}},
      {"a value that is no number", "render rock.json -o out.png --samples many", {"--samples"}},
      {"a noise tile of 0", "noise --tile 0 -o out.png", {"--tile", "16 to 2048"}},
      {"a noise tile too large", "noise --tile 100000 -o out.png", {"--tile"}},
      {"no columns", "noise --columns 0 -o out.png", {"--columns"}},
      {"--set without '='", "build rock.json -o out.obj --set Rock.Seed", {"--set \"Rock.Seed\"", "Object.Control=value"}},
      {"--set on an unknown object", "build rock.json -o out.obj --set Stone.Seed=3", {"no object named \"Stone\""}},
      {"--set of an unknown control", "build rock.json -o out.obj --set Rock.Sharpness=3", {"\"Rock\"", "Sharpness"}},
      {"--set past a limit", "build rock.json -o out.obj --set Rock.Subdivisions=9",
       {"\"Rock\"", "from 0 to 8", "9"}},
      {"--set of the wrong type", "build rock.json -o out.obj --set Rock.Seed=pebble", {"integer", "pebble"}},
      {"--set of a layer that does not exist", "build rock.json -o out.obj --set 'Rock.Layer 3.Strength=50%'",
       {"no noise layer 3"}},
      {"--set of a cycle with no such entry", "build rock.json -o out.obj --set Rock.Boundary=Loose",
       {"Edges", "Loose"}},
      {"--seed past 32 bits", "build rock.json -o out.obj --seed 4294967296", {"--seed", "4294967296"}},
      {"--seed that is no number", "render rock.json -o out.png --seed twelve", {"--seed", "twelve"}},
      {"--seed in a scene without a generator", "build none.json -o out.obj --seed 3", {"no generator with a seed"}},
  };
  // Holds just a cube, so --seed finds nothing to apply to. The table above only stores the file's
  // name; the file has to exist before the loop runs.
  write("none.json", R"({"objects": [{"type": "Cube", "name": "Box"}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.exit, 2) << r.err;
    // rfind with position 0 can match only at the very start, so this checks that standard error
    // begins with the tool's name and that no other output comes before it.
    EXPECT_EQ(r.err.rfind("korvelin", 0), 0u) << r.err;
    for (const char* s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << "missing \"" << s << "\" in " << r.err;
    // Both names are checked whatever the command, since the rows aim at either out.obj or
    // out.png.
    EXPECT_FALSE(fs::exists(dir / "out.obj"));
    EXPECT_FALSE(fs::exists(dir / "out.png"));
  }
}

TEST_F(Conventions, HelpAndVersionAnswerZero) {
  // The help of build must answer without the scene file and output that the command otherwise
  // takes.
  for (const char* args : {"--help", "--version", "build --help"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args).exit, 0);
  }
}

// What --set and --seed give equals what the scene file gives with the same values written in it.
TEST_F(Conventions, ValuesFromTheCommandLineBuildTheRockTheSceneFileWouldBuild) {
  write("rock.json", kSmallRock);
  struct Case {
    const char* name;
    std::string edits;
    std::string parameters;  // the generator's parameters in the equal scene file
    std::string layer;       // its first layer's
  };
  // Each row gives the complete parameters after the edit, so values left alone are repeated from
  // kSmallRock: --seed 11 still needs Subdivisions 2. The cycle row expects the label to be stored
  // as the number 2 and the id 2008 to reach the Seed. In the last row both options set the seed,
  // and the later 4 replaces 3.
  const Case cases[] = {
      {"a seed by label", "--set Rock.Seed=11", R"("Subdivisions": 2, "Seed": 11)", ""},
      {"the seed by its short form", "--seed 11", R"("Subdivisions": 2, "Seed": 11)", ""},
      {"a symbolic name", "--set Rock.ROCK_SUBDIVISIONS=3", R"("Subdivisions": 3, "Seed": 5)", ""},
      {"a cycle by its label, an id, the object left out", "--set 'Boundary=Edges and Corners' --set 2008=9",
       R"("Subdivisions": 2, "Seed": 9, "Boundary": 2)", ""},
      {"--set after --seed wins", "--seed 3 --set Rock.Seed=4", R"("Subdivisions": 2, "Seed": 4)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty layer leaves the key out altogether, which keeps the scene in the shape of
    // kSmallRock.
    const std::string layers = c.layer.empty() ? "" : R"(, "layers": [{)" + c.layer + "}]";
    // Name, type and child repeat kSmallRock exactly, so the parameters are the only difference
    // between the two builds.
    write("same.json", R"({"objects": [{"type": "Korvelin Maker", "name": "Rock", "parameters": {)" + c.parameters +
                           "}" + layers + R"(, "children": [{"type": "Cube", "name": "Base"}]}]})");
    // Both builds write r.obj, so the output name cannot make the files differ. The first result
    // must be read before the second build replaces it.
    const Outcome a = run("build rock.json -o r.obj " + c.edits);
    ASSERT_EQ(a.exit, 0) << a.err;
    const std::string edited = read(dir / "r.obj");
    const Outcome b = run("build same.json -o r.obj");
    ASSERT_EQ(b.exit, 0) << b.err;
    EXPECT_EQ(edited, read(dir / "r.obj"));
    // Two empty results would also be equal, so the comparison above counts only together with
    // this.
    EXPECT_NE(edited, "");
  }
  // And a value does change the rock.
  ASSERT_EQ(run("build rock.json -o r.obj").exit, 0);
  // The baseline with seed 5. Without this check the cases above would also pass if seeds were
  // ignored both on the command line and in the scene.
  const std::string plain = read(dir / "r.obj");
  ASSERT_EQ(run("build rock.json -o r.obj --seed 12").exit, 0);
  EXPECT_NE(plain, read(dir / "r.obj"));
}

// A layer's control, given as a percentage, is what the saved scene holds (as a fraction).
TEST_F(Conventions, ALayerValueReachesTheScene) {
  write("rock.json", kSmallRock);
  const Outcome r = run("build rock.json --set 'Rock.Layer 1.Strength=40%' --set 'Rock.Layer 1.Noise Type=8' --save s.json");
  ASSERT_EQ(r.exit, 0) << r.err;
  standin::scenefile::Json saved;
  std::string error;
  ASSERT_TRUE(standin::scenefile::parseJson(read(dir / "s.json"), saved, error)) << error;
  // rock.json lists no layers, so this entry is in the saved scene because the saving wrote it
  // out.
  const auto& layer = saved.find("objects")->items()[0].find("layers")->items()[0];
  // Stops the test here if the key is absent, before the next line dereferences it.
  ASSERT_NE(layer.find("Strength"), nullptr);
  EXPECT_DOUBLE_EQ(layer.find("Strength")->asNumber(), 0.4);
  EXPECT_EQ(layer.find("Noise Type")->asInteger(), 8);
}

TEST_F(Conventions, RenderWritesRockPngWithoutAnOutputAndCountsInTheSingular) {
  write("rock.json", kSmallRock);
  // Called without the -q that run() adds, because the text checked below belongs to the report of
  // a successful run, not to an error.
  const Outcome r = korvelin("render rock.json --size 32x24 --samples 1");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "rock.png"));
  // The closing bracket matters: "1 mesh" alone would also be found in "1 meshes)".
  EXPECT_NE(r.err.find("1 mesh)"), std::string::npos) << r.err;
}

TEST_F(Conventions, AMakerWithNothingUnderItSaysWhy) {
  write("empty.json", R"({"objects": [{"type": "Korvelin Maker", "name": "Rock"}]})");
  const Outcome r = run("build empty.json -o out.obj");
  // Exit 1 and not 2: the command line itself is well formed, and it is the scene that cannot be
  // built.
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("\"Rock\" has no child to build from"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out.obj"));
}

}  // namespace
