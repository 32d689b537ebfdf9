// `korvelin describe` end to end: the built command loads the plug-ins folder, makes the default
// rock and prints the generator's controls as text or JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run_cli.h"

namespace {

using korvelin::test::runCli;

// The control with first-level id `id` anywhere in the JSON tree; null when none.
const nlohmann::json* findControl(const nlohmann::json& controls, int32_t id) {
  // The search goes depth first and tests a control before its children, so a group is found ahead
  // of anything nested in it. The returned pointer refers into the tree passed in, so that tree
  // must outlive its use.
  for (const auto& c : controls) {
    // An id is an array of levels, and the first entry of the first level is the number compared.
    if (c["id"][0][0] == id) return &c;
    if (c.contains("controls")) {
      if (const nlohmann::json* found = findControl(c["controls"], id)) return found;
    }
  }
  return nullptr;
}

TEST(DescribeCommand, PrintsTheDefaultRocksControlsWithValuesAndEnabledState) {
  const auto r = runCli({"describe"});
  ASSERT_EQ(r.code, 0) << r.output;
  // Each text is searched for on its own, so their order in the output is not checked. The leading
  // spaces pin the nesting depth from below, and the last text stops after the label, leaving the
  // vector's value open.
  for (const char* line : {
           "\"Korvelin Maker\" (Korvelin Maker, type 1063355)\n",
           "    2000  integer  \"Subdivisions\"  ROCK_SUBDIVISIONS  range 0 .. 8  step 1  = 4\n",
           "    3003  button  \"Remove Layer\"  ROCK_REMOVE_LAYER  disabled\n",
           "      10021  group  \"Noise Layer\"  columns 2\n",
           "        10025  integer  \"Noise Type\"  step 1  = 32 (Electric)\n",
           "        10028  bool  \"Absolute Values\"  disabled  = false\n",
           "        10027  vector  \"Noise Scale\"",
       }) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin:\n" << r.output;
  }
}

TEST(DescribeCommand, PrintsJsonThatHoldsTheSameTree) {
  const auto r = runCli({"describe", "--json"});
  ASSERT_EQ(r.code, 0) << r.output;
  // The final false turns exceptions off, so bad JSON gives a discarded value that the next line
  // reports together with the output.
  const nlohmann::json j = nlohmann::json::parse(r.output, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.output;
  EXPECT_EQ(j["name"], "Korvelin Maker");
  EXPECT_EQ(j["loaded"], true);
  const nlohmann::json* strength = findControl(j["controls"], 10026);
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ((*strength)["label"], "Strength");
  EXPECT_EQ((*strength)["unit"], "percent");
  // Values are printed as strings in the JSON too, hence "1" and not the number 1.
  EXPECT_EQ((*strength)["value"], "1");
  EXPECT_EQ((*strength)["enabled"], true);
  const nlohmann::json* mode = findControl(j["controls"], 10037);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ((*mode)["cycle"], nlohmann::json::parse(R"([[0, "Add"], [1, "Subtract"]])"));
  const nlohmann::json* remove = findControl(j["controls"], 3003);
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ((*remove)["enabled"], false);
}

TEST(DescribeCommand, UserMistakesGiveOneMessageAndExitCodeTwo) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"describe", "--object", "Boulder"}, "korvelin: the scene has no object named \"Boulder\"\n"},
      {{"--plugins", "/nonexistent/plugins", "describe"}, "korvelin: /nonexistent/plugins: no such plug-ins folder\n"},
      // The scene-file reader words its own messages; the command prints the one line it gives.
      {{"describe", "/nonexistent/rock.json"}, "korvelin: /nonexistent/rock.json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = runCli(c.arguments);
    EXPECT_EQ(r.code, 2);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    // The first newline must be the last character. Empty output would slip through here, since
    // both sides wrap to the same value, but the prefix check above catches it.
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << "one line: " << r.output;
  }
}

}  // namespace
