// korvelin info end to end: what the built plug-ins folder registers, and one clear message with a
// non-zero exit for a folder that is not one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

namespace {

namespace fs = std::filesystem;

// A broken library beside the module is skipped with a warning that names it; a module whose
// start registers nothing makes info fail, naming what the module logged.
TEST(InfoCommand, ABrokenLibraryIsSkippedAndAFailedStartFails) {
  struct Case {
    const char* name;
    korvelin::test::TemporaryPlugins::Resource resource;
    bool broken;  // a file that is no module beside the module
    int code;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"a broken library beside a good module", korvelin::test::TemporaryPlugins::Resource::Full, true, 0,
       {"korvelin: warning: skipped ", "Broken", "not a loadable module", "\"Korvelin Maker\""}},
      {"a module without its resource folder registers nothing", korvelin::test::TemporaryPlugins::Resource::None,
       false, 1,
       {"korvelin: start failed for ", "the module logged \"Korvelin: failed to load resource file.\"; \"Failed to "
                                       "register the Korvelin shader.\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const korvelin::test::TemporaryPlugins plugins(c.resource);
    if (c.broken) {
      fs::create_directories(fs::path(plugins.folder()) / "Broken");
      std::ofstream(fs::path(plugins.folder()) / "Broken" / ("Broken" + fs::path(plugins.module()).extension().string()))
          << "not a module\n";
    }
    const auto r = runCli({"info", "--plugins", plugins.folder()});
    EXPECT_EQ(r.code, c.code) << r.output;
    for (const std::string& s : c.says) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\nin:\n" << r.output;
  }
}

// The other commands go on with the module that loaded, and say what they skipped.
TEST(InfoCommand, OtherCommandsWorkBesideABrokenLibrary) {
  const korvelin::test::TemporaryPlugins plugins(korvelin::test::TemporaryPlugins::Resource::Full);
  fs::create_directories(fs::path(plugins.folder()) / "Broken");
  std::ofstream(fs::path(plugins.folder()) / "Broken" / ("Broken" + fs::path(plugins.module()).extension().string()))
      << "not a module\n";
  const auto r = runCli({"describe", "--plugins", plugins.folder()});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("korvelin: warning: skipped "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"Korvelin Maker\" (Korvelin Maker, type 1063355)"), std::string::npos) << r.output;
}

}  // namespace
