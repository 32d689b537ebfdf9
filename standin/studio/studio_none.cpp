// `korvelin studio` in a build without the studio (KORVELIN_STUDIO off: its web server library is
// built for Linux only): the subcommand is there, takes any arguments, and says so.
#include "standin/cli/commands.h"

namespace standin::cli {

Command addStudioCommand(CLI::App& app, const CommonOptions&) {
  CLI::App* sub = app.add_subcommand("studio", "Shape a rock live in the browser (not part of this build)");
  sub->allow_extras();
  return {sub, []() -> int {
    message("studio: not part of this build (it was built without the studio's web server library)");
    return 2;
  }};
}

}  // namespace standin::cli
