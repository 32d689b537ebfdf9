// Test support: a test that runs the built `korvelin` command in a folder of its own, with
// standard error kept apart, and reads and writes files there.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/plugin_folder.h"
#include "tests/support/temp_folder.h"

namespace korvelin::test {

struct Outcome {
  int exit = -1;  // -1: ended by a signal
  std::string err;
};

class CliFolderTest : public ::testing::Test {
 protected:
  CliFolderTest() : folder_("korvelin-cli"), dir(folder_.path()) {}

  // Runs `korvelin <args>` in the test's folder (arguments as shell words), with the built plug-ins
  // folder unless `plugins` is false; standard output is dropped, standard error kept.
  Outcome korvelin(const std::string& args, bool plugins = true) {
    const std::string err = (dir / "stderr.txt").string();
    const std::string folder = plugins ? "--plugins '" + pluginsFolder() + "' " : std::string();
    const std::string command =
        "cd '" + dir.string() + "' && '" + KORVELIN_CLI + "' " + folder + args + " > /dev/null 2> '" + err + "'";
    const int status = std::system(command.c_str());
    Outcome r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = read(err);
    return r;
  }
  static std::string read(const std::filesystem::path& file) { return readBytes(file); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  TempFolder folder_;
  const std::filesystem::path dir;  // the test's own folder, removed after the test
};

}  // namespace korvelin::test
