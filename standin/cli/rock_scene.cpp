// What the subcommands share: the scene they work on (a scene file, or the default rock), saving
// it, picking an object, and the progress line on a terminal.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "standin/cli/commands.h"
#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/scenefile/scenefile.h"
#include "standin/util/memory.h"
#include "standin/util/printable.h"

namespace standin::cli {
namespace {

constexpr int32_t kRockMaker = 1063355;

void printLog(plugins::Host& host) {
  for (const auto& line : host.log().lines()) std::fprintf(stderr, "%s\n", util::printable(line.format()).c_str());
}

}  // namespace

// Names, keys and paths in messages are the user's: printed so that they cannot act on the
// terminal or break the line.
void message(const std::string& text) { std::fprintf(stderr, "korvelin: %s\n", util::printable(text).c_str()); }

namespace {
// The progress line on the terminal now, if any: a log line clears it before it is written. The
// line is rewritten by the next show().
std::atomic<bool> progressOnScreen{false};
std::mutex progressMutex;

void clearProgressLine() {
  if (progressOnScreen.exchange(false)) std::fprintf(stderr, "\r\033[K");
}
}  // namespace

Progress::Progress(bool quiet) : shown_(!quiet && isatty(2) != 0) {
  if (shown_) plugins::setEchoPrelude(clearProgressLine);
}

Progress::~Progress() { done(); }

void Progress::show(const std::string& text) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(progressMutex);
  std::fprintf(stderr, "\r\033[K%s", util::printable(text).c_str());
  std::fflush(stderr);
  progressOnScreen = true;
  dirty_ = true;
}

void Progress::done() {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(progressMutex);
  clearProgressLine();
  dirty_ = false;
}

bool makeDefaultRock(plugins::Host& host, scene::Document& document, std::string& error) {
  scene::Node* maker = descriptions::createAsArtist(host.kinds(), document, kRockMaker, error);
  if (maker == nullptr) {
    error = "cannot make the default rock: " + error;
    return false;
  }
  auto cube = host.kinds().create(eval::kCube);
  if (!cube) {
    error = "cannot make the default rock: the host has no cube";
    return false;
  }
  cube->params().setVector(eval::kCubeSize, {200.0, 200.0, 200.0});
  cube->params().setInt32(eval::kCubeSegmentsX, 1);
  cube->params().setInt32(eval::kCubeSegmentsY, 1);
  cube->params().setInt32(eval::kCubeSegmentsZ, 1);
  maker->insertChild(std::move(cube));
  return true;
}

int buildRockScene(plugins::Host& host, scene::Document& document, Progress& progress, int threads) {
  eval::EvaluateOptions evaluateOptions;
  evaluateOptions.threads = threads;
  evaluateOptions.progress = [&progress](std::size_t index, std::size_t total, const scene::Node& g) {
    progress.show("building \"" + eval::objectPath(g) + "\" (" + std::to_string(index + 1) + " of " +
                  std::to_string(total) + ")");
  };
  util::takeBudgetRefusal();
  const eval::EvaluateResult result = eval::evaluate(document, host.kinds(), evaluateOptions);
  progress.done();
  if (!result.ok()) {
    for (const auto& e : result.errors) message(e);
    return 1;
  }
  // A generator whose subdivision the budget refused shows nothing: the scene would go on without it.
  if (const std::string refused = util::takeBudgetRefusal(); !refused.empty()) {
    message(refused);
    return 1;
  }
  return 0;
}

namespace {
plugins::HostOptions sessionHostOptions(const CommonOptions& common) {
  plugins::HostOptions options;
  options.echoLog = !common.quiet;
  return options;
}
}  // namespace

RockSession::RockSession(const CommonOptions& c) : common(c), host(sessionHostOptions(c)), progress(c.quiet) {}

int RockSession::open(const std::string& scenePath, DefaultScene makeDefault) {
  return openRockScene(host, common, scenePath, document, progress, makeDefault);
}

int RockSession::build(int threads) { return buildRockScene(host, *document, progress, threads); }

int openRockScene(plugins::Host& host, const CommonOptions& common, const std::string& scenePath,
                  std::unique_ptr<scene::Document>& document, Progress& progress, DefaultScene makeDefault) {
  std::string error;
  progress.show("loading plug-ins from " + common.plugins);
  if (!host.loadPlugins(common.plugins, error)) {
    progress.done();
    if (!common.quiet) printLog(host);
    message(error);
    return 2;
  }
  for (const std::string& skipped : host.skippedModules()) {
    progress.done();
    message("warning: skipped " + skipped);
  }
  if (!scenePath.empty()) {
    progress.show("loading " + scenePath);
    util::takeBudgetRefusal();
    document = scenefile::loadScene(scenePath, host.kinds(), scenefile::standardCustomTypes(), error);
    progress.done();
    if (document) return 0;
    message(error);
    // A mesh file the memory budget could not read is a resource the setting does not give.
    return util::takeBudgetRefusal().empty() ? 2 : 1;
  }
  document = std::make_unique<scene::Document>();
  const bool made = makeDefault(host, *document, error);
  progress.done();
  if (made) return 0;
  message(error);
  return 1;
}

std::string saveScene(plugins::Host& host, scene::Document& document, const std::string& path) {
  return scenefile::saveScene(path, document, host.kinds(), scenefile::standardCustomTypes());
}

scene::Node* pickObject(scene::Document& document, const std::string& name, std::string& error) {
  if (!name.empty()) {
    scene::Node* n = document.findObject(name);
    if (n == nullptr) error = "the scene has no object named \"" + name + "\"";
    return n;
  }
  // Without a name: the first plug-in object in scene order, else the first object.
  scene::Node* first = nullptr;
  scene::Node* plugin = nullptr;
  for (const auto& top : document.objects().children()) {
    scene::visit(*top, [&](const scene::Node& n) {
      if (n.kind().family != scene::Family::Object) return true;
      if (first == nullptr) first = const_cast<scene::Node*>(&n);
      if (n.kind().functions) {
        plugin = const_cast<scene::Node*>(&n);
        return false;
      }
      return true;
    });
    if (plugin != nullptr) break;
  }
  scene::Node* n = plugin ? plugin : first;
  if (n == nullptr) error = "the scene has no objects";
  return n;
}

namespace {

// One step of a shader path: a name, and which of several siblings of that name (from 1).
struct Step {
  std::string name;
  int index = 1;
};

// Splits "Stone/Layers/Grain[2]" as scene-file links are written: "/" between steps, "[k]" for
// the k-th of same-named siblings, a backslash taking the next character as it is. False with a
// message for an empty step or a bad index.
bool splitShaderPath(const std::string& path, std::vector<Step>& steps, std::string& error) {
  steps.assign(1, Step{});
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' && i + 1 < path.size()) {
      steps.back().name += path[++i];
    } else if (c == '/') {
      steps.emplace_back();
    } else if (c == '[' && path.find(']', i) != std::string::npos &&
               (path.find(']', i) + 1 == path.size() || path[path.find(']', i) + 1] == '/')) {
      const std::size_t close = path.find(']', i);
      const std::string digits = path.substr(i + 1, close - i - 1);
      if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(digits) < 1) {
        error = "--shader \"" + path + "\" has a bad sibling index (write \"Name[2]\" for the second \"Name\")";
        return false;
      }
      steps.back().index = std::stoi(digits);
      i = close;
    } else {
      steps.back().name += c;
    }
  }
  if (steps.size() < 2 || std::any_of(steps.begin(), steps.end(), [](const Step& s) { return s.name.empty(); })) {
    error = "--shader \"" + path + "\" is not of the form Material/Shader[/Nested...]";
    return false;
  }
  return true;
}

// The `step` among `holder`'s children of `family`; null with a message (starting with `holds`:
// "the scene has", "\"Stone\" holds") that lists what is there.
scene::Node* pickChild(const scene::Node& holder, scene::Family family, const Step& step, const std::string& what,
                       const std::string& holds, std::string& error) {
  std::string all;
  int seen = 0;
  for (const auto& c : holder.children()) {
    if (c->kind().family != family) continue;
    if (c->name() == step.name && ++seen == step.index) return c.get();
    all += (all.empty() ? "\"" : ", \"") + c->name() + "\"";
  }
  const std::string named =
      "\"" + step.name + "\"" + (step.index > 1 ? " [" + std::to_string(step.index) + "]" : std::string());
  error = holds + " no " + what + " " + named + " (its " + what + "s: " + (all.empty() ? std::string("none") : all) + ")";
  return nullptr;
}

}  // namespace

scene::Node* pickShader(scene::Document& document, const std::string& path, std::string& error) {
  std::vector<Step> steps;
  if (!splitShaderPath(path, steps, error)) return nullptr;
  std::string why;
  scene::Node* at = pickChild(document.materials(), scene::Family::Material, steps[0], "material", "the scene has", why);
  for (std::size_t i = 1; at != nullptr && i < steps.size(); ++i) {
    at = pickChild(*at, scene::Family::Shader, steps[i], "shader", "\"" + at->name() + "\" holds", why);
  }
  if (at == nullptr) error = "--shader \"" + path + "\": " + why;
  return at;
}

}  // namespace standin::cli
