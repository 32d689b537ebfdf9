// The `korvelin` command's subcommands. Each one adds itself to the CLI11 app and runs from the
// options it parsed; a run answers the process exit code (0 success, 1 a failed operation, 2 a
// user's mistake such as a missing file).
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace standin::cli {

// Options every subcommand shares.
struct CommonOptions {
  std::string plugins;  // the plug-ins folder; empty: the one beside the executable's build
  bool quiet = false;   // no module log lines on standard error
};

// The plug-ins folder the build assembled, found from the executable's location.
std::string defaultPluginsFolder();

// A subcommand and the function that runs it once the command line is parsed.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// Each adds its subcommand to `app`.
Command addInfoCommand(CLI::App& app, const CommonOptions& common);

}  // namespace standin::cli
