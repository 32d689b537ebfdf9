// korvelin describe [SCENE | --preset NAME] [--object NAME | --shader MATERIAL/SHADER[/...]] [--json]: the controls
// of one object or material shader as a person sees them (groups, ids, data types, labels, ranges,
// cycles, enabled state, current values), from its description. Also the scene set-up that `press` shares: the plug-ins folder loaded, the
// scene (or the default rock) in a document, and the object picked by name.
#include <cstdio>
#include <string>

#include "standin/cli/commands.h"
#include "standin/descriptions/json.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/view.h"
#include "standin/scenefile/scenefile.h"

namespace standin::cli {

Command addDescribeCommand(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string scene;
    std::string object;
    std::string shader;
    bool json = false;
    SceneEdits edits;
    std::string preset;
  };
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand(
      "describe", "Show the controls of an object: groups, ids, types, labels, ranges, cycles, enabled state, values");
  sub->add_option("scene", options->scene, "Scene file (default: a new rock, a cube under a Korvelin Maker)");
  CLI::Option* object =
      sub->add_option("--object", options->object, "The object's name (default: the first plug-in object)");
  sub->add_option("--shader", options->shader,
                  "A material's shader instead of an object: Material/Shader, or Material/Layer/Shader for one "
                  "inside a layer shader")
      ->excludes(object);
  sub->add_flag("--json", options->json, "Print JSON instead of text");
  addSceneEditOptions(*sub, options->edits);
  addPresetOption(*sub, options->preset);
  return {sub, [&common, options]() -> int {
    plugins::HostOptions hostOptions;
    hostOptions.echoLog = !common.quiet;
    plugins::Host host(hostOptions);
    std::unique_ptr<scene::Document> document;  // freed before the host that loaded its plug-ins
    Progress progress(common.quiet);
    if (const int code = resolvePreset(options->scene, options->preset); code != 0) return code;
    if (const int code = openRockScene(host, common, options->scene, document, progress); code != 0) return code;
    if (const int code = applySceneEdits(*document, options->edits); code != 0) return code;
    std::string error;
    scene::Node* node = options->shader.empty() ? pickObject(*document, options->object, error)
                                                : pickShader(*document, options->shader, error);
    if (node == nullptr) {
      message(error);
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
