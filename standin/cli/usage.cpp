// Mistakes on the command line, reported the tool's own way: one "korvelin ..." line on standard
// error that names the subcommand, and exit code 2, whatever CLI11's own code for the mistake.
#include <cstring>
#include <string>

#include "standin/cli/commands.h"
#include "standin/util/printable.h"

namespace standin::cli {
namespace {

std::string commandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; })) {
    list += (list.empty() ? "" : ", ") + s->get_name();
  }
  return list;
}

bool isCommand(const CLI::App& app, const std::string& word) {
  for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (s->check_name(word)) return true;
  }
  return false;
}

// The first word of the command line that is no option of the top level (nor its value): what
// was meant as the subcommand. Empty when there is none.
std::string firstWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--plugins") == 0) {
      ++i;
      continue;
    }
    if (a[0] == '-') continue;
    return a;
  }
  return "";
}

}  // namespace

int reportParseError(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  if (dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr || dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr ||
      dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr) {
    return app.exit(e);  // help or the version on standard output, exit 0
  }
  const CLI::App* sub = nullptr;
  for (const CLI::App* s : app.get_subcommands()) sub = s;
  if (sub == nullptr) {
    const std::string word = firstWord(argc, argv);
    if (word.empty()) {
      message("a command is needed: " + commandList(app) + " (korvelin --help says more)");
    } else if (!isCommand(app, word)) {
      message("there is no command \"" + word + "\"; the commands: " + commandList(app));
    } else {
      message(e.what());
    }
    return 2;
  }
  std::fprintf(stderr, "korvelin %s: %s (korvelin %s --help lists its options)\n", sub->get_name().c_str(),
               util::printable(e.what()).c_str(), sub->get_name().c_str());
  return 2;
}

}  // namespace standin::cli
