// korvelin validate [--plugins DIR] [--strictness 1..10] [--json]: checks the module file of the
// plug-ins folder as a plug-in validator does (standin/validate/validate.h): each check in its own
// process with a time limit, a table of what passed (or JSON). Exit codes: 0 every check passed;
// 1 a check failed; 2 no plug-ins folder or module file.
#include <cstdio>
#include <memory>
#include <string>

#include "standin/cli/commands.h"
#include "standin/util/process.h"
#include "standin/validate/validate.h"

namespace standin::cli {

Command addValidateCommand(CLI::App& app, const CommonOptions& common) {
  struct Options {
    int strictness = 5;
    int timeout = 300;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand(
      "validate", "Check the module file: start-up, cut tables, a failing allocator, random values, threads");
  sub->add_option("--strictness", options->strictness, "How many cases the sampled checks take, 1 to 10")
      ->capture_default_str()
      ->check(CLI::Range(1, 10));
  sub->add_option("--timeout", options->timeout, "Seconds each check may take")->capture_default_str()->check(
      CLI::Range(1, 86400));
  sub->add_flag("--json", options->json, "Print JSON instead of a table");
  return {sub, [&common, options]() -> int {
    std::string error;
    const std::string module = validate::findModuleFile(common.plugins, error);
    if (module.empty()) {
      message(error);
      return 2;
    }
    validate::ValidateOptions o;
    o.plugins = common.plugins;
    o.strictness = options->strictness;
    o.timeoutSeconds = options->timeout;
    // (A check's child on Windows runs this command again: it says nothing of its own.)
    if (!options->json && !common.quiet && !util::isIsolatedChild()) {
      std::fprintf(stderr, "korvelin: validating %s\n", module.c_str());
    }
    const auto results = validate::runChecks(module, o);
    const std::string text = options->json ? validate::formatJson(results) : validate::formatTable(results);
    std::fputs(text.c_str(), stdout);
    for (const auto& r : results) {
      if (!r.passed) return 1;
    }
    return 0;
  }};
}

}  // namespace standin::cli
