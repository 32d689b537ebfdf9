// Bad rock scenes through `korvelin build`: each gives a non-zero exit (never a crash), one clear
// message naming the file and the place, and no output file; an output file that was there before
// is left as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/cli_folder.h"

namespace {

namespace fs = std::filesystem;

using korvelin::test::Outcome;

// Each test writes its inputs into the fixture's folder, runs the command there through
// korvelin(), then judges the exit status, the captured standard error and the files left in dir.
// korvelin() hides the base class's method of the same name and puts -q before the arguments,
// which the exact count of error lines relies on.
class RockCli : public korvelin::test::CliFolderTest {
 protected:
  // Quiet: the module's own log lines stay off standard error.
  Outcome korvelin(const std::string& args) { return CliFolderTest::korvelin("-q " + args); }
};

// A rock scene over `input` (one child object's JSON) with `parameters` for the generator.
std::string rockScene(const std::string& parameters, const std::string& input) {
  // Both arguments are pasted in unchecked: parameters supplies the members without their outer
  // braces, so "Subdivisions": 2 becomes {"Subdivisions": 2}, and input becomes the sole element
  // of children.
  return R"({"objects": [{"type": "Korvelin Maker", "name": "Rock", "parameters": {)" + parameters +
         R"(}, "children": [)" + input + "]}]}";
}

TEST_F(RockCli, BadInputGivesOneMessageANonZeroExitAndNoOutputFile) {
  // OBJ faces count vertices from 1, so with three vertices the 9 points past the end. Both meshes
  // are written once and stay in the folder for every case.
  write("out-of-range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n");
  write("nan.obj", "v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n");
  struct Case {
    const char* name;
    std::string scene;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {"a malformed scene", "{\"objects\": [\n  {\"type\": \"Korvelin Maker\",, }\n]}\n", {"scene.json", "line 2"}},
      {"a polygon index out of range in an imported mesh",
       rockScene(R"("Subdivisions": 2)", R"({"type": "Polygon", "name": "Pebble", "file": "out-of-range.obj"})"),
       {"scene.json", "\"Rock/Pebble\"", "out-of-range.obj", "vertex"}},
      {"a NaN coordinate in an imported mesh",
       rockScene(R"("Subdivisions": 2)", R"({"type": "Polygon", "name": "Pebble", "file": "nan.obj"})"),
       {"scene.json", "\"Rock/Pebble\"", "nan.obj", "non-finite"}},
      {"a subdivision of 30", rockScene(R"("Subdivisions": 30)", R"({"type": "Cube"})"),
       {"scene.json", "\"Rock\"", "Subdivisions", "30"}},
      {"a subdivision of 30 written by id and type",
       rockScene(R"("2000": {"type": "int", "value": 30})", R"({"type": "Cube"})"), {"30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("scene.json", c.scene);
    const Outcome r = korvelin("build scene.json -o out.obj");
    EXPECT_TRUE(r.exit == 1 || r.exit == 2) << "exit " << r.exit << ": " << r.err;
    // Counting newlines also rejects a message that lacks its final one.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one message: " << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(r.err.rfind("korvelin: ", 0), 0u) << r.err;
    for (const char* s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << "missing \"" << s << "\" in: " << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.obj"));
    // Listing the whole folder also catches partial output left under another name.
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "scene.json" || name == "stderr.txt" || name == "out-of-range.obj" || name == "nan.obj")
          << "left behind: " << name;
    }
  }
}

TEST_F(RockCli, AFailedBuildLeavesAnExistingOutputFileAsItWas) {
  struct Case {
    const char* name;
    std::string scene;
  };
  const Case cases[] = {
      {"refused when loading", rockScene(R"("Subdivisions": 30)", R"({"type": "Cube"})")},
      {"refused by the host's subdivide command", rockScene(R"("2000": {"type": "int", "value": 30})", R"({"type": "Cube"})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("scene.json", c.scene);
    // Written anew for each case, so damage done by one cannot affect the next.
    write("kept.obj", "old");
    EXPECT_NE(korvelin("build scene.json -o kept.obj").exit, 0);
    EXPECT_EQ(read(dir / "kept.obj"), "old");
  }
}

}  // namespace
