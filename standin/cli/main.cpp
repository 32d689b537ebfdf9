// korvelin: the stand-in host on the command line. It loads the plug-ins folder as the host
// application does and drives the module: information, and (as the host grows) builds and renders.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "standin/cli/commands.h"
#include "standin/util/file.h"
#include "standin/util/memory.h"
#include "standin/util/process.h"
#include "standin/util/utf8_path.h"

#ifndef KORVELIN_VERSION
#define KORVELIN_VERSION "0.0.0"
#endif
#ifndef KORVELIN_LEFT_OUT
#define KORVELIN_LEFT_OUT ""
#endif
#ifndef KORVELIN_BUILD_PLUGIN_DIR
// The fallback folder, used when no plug-ins folder is found relative to the executable.
#define KORVELIN_BUILD_PLUGIN_DIR ""
#endif

namespace standin::cli {

std::string defaultPluginsFolder() {
  std::error_code ec;
  const std::string exe = standin::util::executablePath();
  if (!exe.empty()) {
    const auto beside = standin::util::pathFromUtf8(exe).parent_path().parent_path() / "plugins";
    if (std::filesystem::is_directory(beside, ec)) return standin::util::utf8FromPath(beside);
  }
  return KORVELIN_BUILD_PLUGIN_DIR;
}

}  // namespace standin::cli

int main(int argc, char** givenArgv) {
  using namespace standin::cli;
  // Arguments as UTF-8 on every platform (file names with any characters).
  std::vector<std::string> arguments = standin::util::utf8Arguments(argc, givenArgv);
  // A child of `validate` on Windows is this program again, with a hidden argument of its own.
  standin::util::takeIsolatedRunArgument(arguments);
  argc = static_cast<int>(arguments.size());
  std::vector<char*> argumentPointers;
  for (std::string& a : arguments) argumentPointers.push_back(a.data());
  argumentPointers.push_back(nullptr);
  char** argv = argumentPointers.data();
  CLI::App app{"korvelin: the Korvelin stand-in host. Loads the plug-in module as the host application does."};
  app.set_version_flag("--version", std::string("korvelin ") + KORVELIN_VERSION + " (host interface 2026000)");
  app.require_subcommand(1);
  // Options are "-o" and "--output" on every platform; an argument such as "/data/rock.json" is a
  // path, not a Windows-style option (CLI11's default on Windows). Subcommands inherit this.
  app.allow_windows_style_options(false);
  if (std::string(KORVELIN_LEFT_OUT).size() > 0) {
    app.footer(std::string("Not part of this build, whose platform lacks their libraries: ") +
               KORVELIN_LEFT_OUT + ".");
  }
  app.fallthrough(true);

  CommonOptions common;
  app.add_option("--plugins", common.plugins, "Plug-ins folder (default: the one the build assembled)");
  app.add_flag("-q,--quiet", common.quiet, "Do not echo the module's log lines");
  app.add_option("--memory-budget", common.memoryBudget,
                 "The most one subdivision, export or render may take, such as 8G or 512M (default: half the "
                 "machine's memory)");

  const std::vector<Command> commands = {
      addInfoCommand(app, common),
      addDescribeCommand(app, common),
      addPressCommand(app, common),
      addBuildCommand(app, common),
      addRenderCommand(app, common),
      addNoiseCommand(app, common),
      addPresetsCommand(app, common),
      addBatchCommand(app, common),
      addStudioCommand(app, common),
      addBakeCommand(app, common),
      addValidateCommand(app, common),
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return reportParseError(app, e, argc, argv);
  }
  if (common.plugins.empty()) common.plugins = defaultPluginsFolder();
  if (!common.memoryBudget.empty()) {
    std::uint64_t bytes = 0;
    if (!standin::util::parseByteCount(common.memoryBudget, bytes)) {
      message("--memory-budget " + common.memoryBudget + ": expected a size such as 8G, 512M or 100000K");
      return 2;
    }
    standin::util::setMemoryBudget(bytes);
  }
  standin::util::removeTemporariesOnSignals();
  // Whatever a stage could not allocate ends the command with one line, not an abort.
  try {
    for (const Command& c : commands) {
      if (c.app->parsed()) return c.run();
    }
  } catch (const std::bad_alloc&) {
    message("out of memory (a lower --memory-budget makes the host refuse such a request before it starts)");
    return 1;
  } catch (const std::exception& e) {
    message(std::string("internal error: ") + e.what());
    return 1;
  }
  return 2;
}
