// korvelin validate on the built module (every check passes, exit 0) and on a build of it with a
// planted fault (exit 1, the failing check named with its case and what broke).
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/plugin_folder.h"
#include "tests/support/run_cli.h"

namespace {

using korvelin::test::runCli;

struct Case {
  const char* name;
  std::string plugins;
  int exit;
  std::vector<std::string> failing;  // checks that must fail; every other one must pass
  const char* says;                  // part of the first failing check's first problem
};

TEST(Validate, PassesTheModuleAndNamesThePlantedFault) {
  const std::vector<Case> cases = {
      {"the built module", korvelin::test::pluginsFolder(), 0, {}, ""},
      {"a module that never frees a noise generator", KORVELIN_LEAKY_PLUGIN_DIR, 1, {"start-up", "start-up orders"},
       "whole life: 2 noise generator(s) not given back"},
      {"a module that tries a failed resource load again", KORVELIN_RETRYING_PLUGIN_DIR, 1, {"start-up orders"},
       "message 1 failing: no resource folder beside the module file: a second message 1 tried to load the resource "
       "again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = runCli({"--plugins", c.plugins, "validate", "--strictness", "1", "--json"});
    EXPECT_EQ(r.code, c.exit) << r.output;
    const auto json = nlohmann::json::parse(r.output, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.output;
    EXPECT_EQ(json["passed"].get<bool>(), c.failing.empty());
    std::vector<std::string> failed;
    std::string firstProblem;
    for (const auto& check : json["checks"]) {
      if (check["passed"].get<bool>()) continue;
      failed.push_back(check["name"].get<std::string>());
      if (firstProblem.empty() && !check["problems"].empty()) firstProblem = check["problems"][0].get<std::string>();
    }
    for (const std::string& name : c.failing) {
      EXPECT_NE(std::find(failed.begin(), failed.end(), name), failed.end()) << name << " did not fail";
    }
    if (c.failing.empty()) {
      EXPECT_TRUE(failed.empty()) << r.output;
    }
    EXPECT_NE(firstProblem.find(c.says), std::string::npos) << firstProblem;
  }
}

}  // namespace
