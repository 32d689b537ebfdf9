// korvelin info end to end: what the built plug-ins folder registers, and one clear message with a
// non-zero exit for a folder that is not one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/plugin_folder.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_folder.h"

namespace {

using korvelin::test::runCli;

TEST(InfoCommand, ListsTheModuleAndBothPlugins) {
  const auto r = runCli({"info", "--plugins", korvelin::test::pluginsFolder()});
  ASSERT_EQ(r.code, 0) << r.output;
  for (const char* expected : {"Host interface version: 2026000", "Korvelin.so", "net.korvelin.rocks",
                               "1065197", "\"Korvelin Shader\"", "XKorvelin", "1063355", "\"Korvelin Maker\"",
                               "0x810C", "oxrock", "(nothing logged)"}) {
    EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
  }
}

TEST(InfoCommand, AFolderThatHoldsNoModuleIsOneMessageAndExitTwo) {
  namespace fs = std::filesystem;
  const korvelin::test::TempFolder temp("korvelin-info");
  const fs::path fake = temp.path() / "fake";
  fs::create_directories(fake / "Korvelin");
  std::ofstream(fake / "Korvelin" / "Korvelin.so") << "not a module\n";
  const fs::path empty = temp.path() / "empty";
  fs::create_directories(empty);
  struct Case {
    const char* name;
    std::string folder;
    const char* says;
  };
  const Case cases[] = {
      {"no such folder", "/no/such/plugins", "no such plug-ins folder"},
      {"no module in it", empty.string(), "no module file"},
      {"a file that is not a module", fake.string(), "not a loadable module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = runCli({"info", "--plugins", c.folder});
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

}  // namespace
