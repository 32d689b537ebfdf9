// korvelin info: the host version, each module loaded, each registered plug-in, and the log lines
// of start-up. Exit 0 when every module started; 1 when a start failed or nothing was registered
// (naming what the module logged); 2 when the folder is not a plug-ins folder.
#include <cstdio>
#include <string>

#include "host/abi/kh_registration.h"
#include "standin/cli/commands.h"
#include "standin/plugins/host.h"
#include "standin/util/printable.h"

namespace standin::cli {

Command addInfoCommand(CLI::App& app, const CommonOptions& common) {
  CLI::App* sub = app.add_subcommand("info", "Load the plug-ins folder and list the modules and plug-ins it registers");
  return {sub, [&common]() -> int {
    plugins::HostOptions options;
    options.echoLog = false;
    plugins::Host host(options);
    std::string error;
    const bool loaded = host.loadPlugins(common.plugins, error);
    std::printf("Host interface version: %d\n", host.record()->version);
    std::printf("Plug-ins folder: %s\n", common.plugins.c_str());
    if (!loaded) {
      for (const auto& line : host.log().lines()) std::fprintf(stderr, "%s\n", util::printable(line.format()).c_str());
      message(error);
      return 2;
    }
    for (const auto& m : host.modules()) {
      std::printf("\nModule: %s\n", m->path().c_str());
      std::printf("  identifier: %s\n", m->identifier.empty() ? "(none)" : m->identifier.c_str());
      std::printf("  initialise: %d, resource message: %d, start: %d\n", m->initialiseResult, m->messageResult,
                  m->startResult);
    }
    std::printf("\nPlug-ins:\n");
    if (host.registrations().empty()) std::printf("  (none)\n");
    for (const auto& r : host.registrations()) {
      std::printf("  %-8d %-7s %-18s flags 0x%X  description %-10s icon %s\n", r.id,
                  r.kind == KH_PLUGIN_SHADER ? "shader" : "object", ("\"" + r.name + "\"").c_str(),
                  static_cast<unsigned>(r.info), r.description.c_str(),
                  r.icon ? (std::to_string(r.icon->image.width()) + "x" + std::to_string(r.icon->image.height())).c_str()
                         : "none");
    }
    std::printf("\nStart-up log:\n");
    const auto lines = host.log().lines();
    if (lines.empty()) std::printf("  (nothing logged)\n");
    for (const auto& line : lines) std::printf("  %s\n", line.format().c_str());
    for (const std::string& skipped : host.skippedModules()) message("warning: skipped " + skipped);
    // A module whose start failed, or a folder that registered nothing, is not a working set-up.
    std::string failed;
    for (const auto& m : host.modules()) {
      if (m->startResult != 1) failed += (failed.empty() ? "" : ", ") + m->path();
    }
    if (!failed.empty() || host.registrations().empty()) {
      std::string logged;
      for (const auto& line : lines) {
        if (line.kind != plugins::LogLine::Kind::Host) logged += (logged.empty() ? "\"" : "; \"") + line.text + "\"";
      }
      message((failed.empty() ? std::string("no plug-in was registered") : "start failed for " + failed) +
              (logged.empty() ? std::string(" (nothing was logged)") : ": the module logged " + logged));
      return 1;
    }
    return 0;
  }};
}

}  // namespace standin::cli
