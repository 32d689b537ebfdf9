// The module's resource files as the host reads them: a misspelt key is an error that names the
// file, the element and the key, never a setting silently dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "standin/resources/resource.h"
#include "tests/support/temp_folder.h"

namespace {

using standin::resources::parseDescription;

// Each text is parsed under the name "Xt.json" and the whole message is compared, so its wording
// and path are fixed here. The path starts at that name, adds ".elements[i]" for each level,
// counting from 0 within the enclosing list, and ends with the id when the element has one.
TEST(ResourceFiles, UnknownKeysAreRefusedNamingTheFileAndTheKey) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // "" : loads
  };
  // The first row has to load, so a parser that refused everything could not pass the table.
  const Case cases[] = {
      {"every known key", R"({"name": "Xt", "elements": [{"id": 1, "kind": "group", "label": "G", "columns": 1,
        "elements": [{"id": 2, "kind": "float", "name": "T_A", "label": "A", "unit": "%", "hidden": false,
                      "min": 0, "max": 1, "step": 0.1, "sliderMin": 0, "sliderMax": 1},
                     {"id": 3, "kind": "integer", "cycle": [[0, "Off"]]},
                     {"id": 4, "kind": "link", "accept": [5703]}]}]})",
       ""},
      {"a misspelt label", R"({"name": "Xt", "elements": [{"id": 7, "kind": "float", "lable": "Strength"}]})",
       "Xt.json.elements[0] (id 7): unknown key \"lable\""},
      {"inside a group", R"({"name": "Xt", "elements": [{"id": 1, "kind": "group", "elements": [{"id": 2, "kind": "bool", "hiden": true}]}]})",
       "Xt.json.elements[0].elements[0] (id 2): unknown key \"hiden\""},
      {"an element without an id", R"({"name": "Xt", "elements": [{"kind": "bool", "colums": 2}]})",
       "Xt.json.elements[0]: unknown key \"colums\""},
      {"at the top", R"({"name": "Xt", "element": []})", "Xt.json: unknown key \"element\""},
      // Known keys of the wrong type (found by fuzzing: the JSON library threw past the loader).
      {"a label that is a number", R"({"name": "Xt", "elements": [{"id": 7, "kind": "float", "label": 5}]})",
       "Xt.json.elements[0] (id 7): \"label\" must be a string"},
      {"hidden as text", R"({"name": "Xt", "elements": [{"id": 7, "kind": "bool", "hidden": "yes"}]})",
       "Xt.json.elements[0] (id 7): \"hidden\" must be true or false"},
      {"a cycle that is no list", R"({"name": "Xt", "elements": [{"id": 7, "kind": "integer", "cycle": 3}]})",
       "Xt.json.elements[0] (id 7): \"cycle\" must be a list"},
      {"a name that is a number", R"({"name": 1, "elements": []})", "Xt.json: \"name\" must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh string for each row, so a message left by one row cannot reach the next.
    std::string error;
    const auto d = parseDescription(c.text, "Xt.json", error);
    // The error column drives both checks: an empty one demands a value and no message, any other
    // demands no value and exactly that message.
    EXPECT_EQ(d.has_value(), std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(ResourceFiles, TheStringTableRefusesUnknownKeysToo) {
  const korvelin::test::TempFolder temp("korvelin-resource");
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before load reads it. The stray "string" is refused even though it holds nothing.
  std::ofstream(temp.path() / "strings.json") << R"({"strings": {"20000": "Shader"}, "string": {}})";
  std::string error;
  EXPECT_FALSE(standin::resources::Resource::load(temp.path().string(), error).has_value());
  // load is given the folder, and its message names the file by full path.
  EXPECT_EQ(error, (temp.path() / "strings.json").string() + ": unknown key \"string\"");
}

}  // namespace
