// korvelin: the stand-in host on the command line. It loads the plug-ins folder as the host
// application does and drives the module: information, and (as the host grows) builds and renders.
#include <cstdio>
#include <filesystem>
#include <vector>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "standin/cli/commands.h"

#ifndef KORVELIN_VERSION
#define KORVELIN_VERSION "0.0.0"
#endif
#ifndef KORVELIN_BUILD_PLUGIN_DIR
#define KORVELIN_BUILD_PLUGIN_DIR ""
#endif

namespace standin::cli {

std::string defaultPluginsFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = exe.parent_path().parent_path() / "plugins";
    if (std::filesystem::is_directory(beside, ec)) return beside.string();
  }
  return KORVELIN_BUILD_PLUGIN_DIR;
}

}  // namespace standin::cli

int main(int argc, char** argv) {
  using namespace standin::cli;
  CLI::App app{"korvelin: the Korvelin stand-in host. Loads the plug-in module as the host application does."};
  app.set_version_flag("--version", std::string("korvelin ") + KORVELIN_VERSION + " (host interface 2026000)");
  app.require_subcommand(1);
  app.fallthrough(true);

  CommonOptions common;
  app.add_option("--plugins", common.plugins, "Plug-ins folder (default: the one the build assembled)");
  app.add_flag("-q,--quiet", common.quiet, "Do not echo the module's log lines");

  const std::vector<Command> commands = {
      addInfoCommand(app, common),
      addDescribeCommand(app, common),
      addPressCommand(app, common),
      addBuildCommand(app, common),
      addRenderCommand(app, common),
      addNoiseCommand(app, common),
      addPresetsCommand(app, common),
      addBatchCommand(app, common),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return reportParseError(app, e, argc, argv);
  }
  if (common.plugins.empty()) common.plugins = defaultPluginsFolder();
  for (const Command& c : commands) {
    if (c.app->parsed()) return c.run();
  }
  return 2;
}
