// korvelin describe [SCENE] [--object NAME] [--json]: the controls of one object as a person sees
// them (groups, ids, data types, labels, ranges, cycles, enabled state, current values), from the
// object's description. Also the scene set-up that `press` shares: the plug-ins folder loaded, the
// scene (or the default rock) in a document, and the object picked by name.
#include <cstdio>
#include <string>

#include "standin/cli/commands.h"
#include "standin/descriptions/json.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/view.h"
#include "standin/scenefile/scenefile.h"

namespace standin::cli {

namespace {

constexpr int32_t kRockMakerType = 1063355;

void printLog(plugins::Host& host) {
  for (const auto& line : host.log().lines()) std::fprintf(stderr, "%s\n", line.format().c_str());
}

}  // namespace

int openRockScene(plugins::Host& host, const CommonOptions& common, const std::string& scenePath,
                  std::unique_ptr<scene::Document>& document, std::string& error) {
  if (!host.loadPlugins(common.plugins, error)) {
    if (!common.quiet) printLog(host);
    return 2;
  }
  if (!scenePath.empty()) {
    document = scenefile::loadScene(scenePath, host.kinds(), scenefile::standardCustomTypes(), error);
    return document ? 0 : 2;
  }
  // The default rock: a Korvelin Maker created as an artist creates it, with a cube under it.
  document = std::make_unique<scene::Document>();
  scene::Node* maker = descriptions::createAsArtist(host.kinds(), *document, kRockMakerType, error);
  if (maker == nullptr) {
    error = "cannot make the default rock: " + error;
    return 1;
  }
  if (const auto cube = host.kinds().findByName("Cube")) {
    if (auto node = scene::Node::create(cube)) maker->insertChild(std::move(node));
  }
  return 0;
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

Command addDescribeCommand(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string scene;
    std::string object;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand(
      "describe", "Show the controls of an object: groups, ids, types, labels, ranges, cycles, enabled state, values");
  sub->add_option("scene", options->scene, "Scene file (default: a new rock, a cube under a Korvelin Maker)");
  sub->add_option("--object", options->object, "The object's name (default: the first plug-in object)");
  sub->add_flag("--json", options->json, "Print JSON instead of text");
  return {sub, [&common, options]() -> int {
    plugins::HostOptions hostOptions;
    hostOptions.echoLog = !common.quiet;
    plugins::Host host(hostOptions);
    std::unique_ptr<scene::Document> document;  // freed before the host that loaded its plug-ins
    std::string error;
    if (const int code = openRockScene(host, common, options->scene, document, error); code != 0) {
      std::fprintf(stderr, "korvelin: %s\n", error.c_str());
      return code;
    }
    scene::Node* node = pickObject(*document, options->object, error);
    if (node == nullptr) {
      std::fprintf(stderr, "korvelin: %s\n", error.c_str());
      return 2;
    }
    const descriptions::NodeView view = descriptions::describeNode(*node);
    if (options->json) {
      std::printf("%s\n", descriptions::viewToJson(view).dump(2).c_str());
    } else {
      std::printf("%s", descriptions::formatView(view).c_str());
    }
    return 0;
  }};
}

}  // namespace standin::cli
