// korvelin press [SCENE | --preset NAME] [--object NAME | --shader MATERIAL/SHADER[/...]] --control ID|LABEL
// [--control ...] [-o OUT] [--open]: presses buttons of an object or material shader in order, as an artist clicks them (message 18 with the button's id, then a
// fresh description as the interface redraws), prints the message boxes the object shows and the
// files it asks the system to open, and saves the changed scene.
#include <cstdio>
#include <string>
#include <vector>

#include "host/abi/kh_description.h"
#include "standin/cli/commands.h"
#include "standin/descriptions/lookup.h"
#include "standin/descriptions/request.h"

namespace standin::cli {

namespace {

// Prints what the user-interface services recorded since `boxes` message boxes and `files` opened files.
void printInterface(plugins::Host& host, std::size_t boxes, std::size_t files) {
  const plugins::UiRecord& ui = host.ui();
  const bool opens = host.options().openFiles;
  for (std::size_t i = boxes; i < ui.messageBoxes.size(); ++i) {
    std::printf("  message box (flags %d):\n", ui.messageBoxes[i].flags);
    std::string line;
    for (char c : ui.messageBoxes[i].text + "\n") {
      if (c == '\n') {
        std::printf("    %s\n", line.c_str());
        line.clear();
      } else {
        line += c;
      }
    }
  }
  for (std::size_t i = files; i < ui.openedFiles.size(); ++i) {
    std::printf("  %s %s\n", opens ? "opened:" : "would open:", ui.openedFiles[i].c_str());
  }
}

}  // namespace

Command addPressCommand(CLI::App& app, const CommonOptions& common) {
  struct Options {
    std::string scene;
    std::string object;
    std::string shader;
    std::vector<std::string> controls;
    std::string output;
    bool open = false;
    SceneEdits edits;
    std::string preset;
  };
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand("press", "Press buttons of an object in order and show what it does");
  sub->add_option("scene", options->scene, "Scene file (default: a new rock, a cube under a Korvelin Maker)");
  CLI::Option* object =
      sub->add_option("--object", options->object, "The object's name (default: the first plug-in object)");
  sub->add_option("--shader", options->shader,
                  "A material's shader instead of an object: Material/Shader, or Material/Layer/Shader for one "
                  "inside a layer shader")
      ->excludes(object);
  sub->add_option("--control", options->controls, "A button by id or label; repeat to press several in order")
      ->required()
      ->allow_extra_args(false)
      ->take_all();
  sub->add_option("-o,--output", options->output, "Save the changed scene to this file");
  addSceneEditOptions(*sub, options->edits);
  addPresetOption(*sub, options->preset);
  sub->add_flag("--open", options->open, "Really open the files the object asks to open (with xdg-open)");
  return {sub, [&common, options]() -> int {
    plugins::HostOptions hostOptions;
    hostOptions.echoLog = !common.quiet;
    hostOptions.openFiles = options->open;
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

    for (const std::string& key : options->controls) {
      descriptions::DescriptionRequest request = descriptions::requestDescription(*node);
      // A node that added nothing of its own (the shader's default answer) shows its static controls.
      if (!request.loaded() && request.description.elements().empty() && node->kind().staticDescription) {
        request.description.loadStatic(*node->kind().staticDescription);
      }
      const descriptions::Element* e = request.description.findByKey(key);
      if (e == nullptr || e->dtype() != KH_DTYPE_BUTTON) {
        std::string buttons;
        for (const auto& b : request.description.elements()) {
          if (b.dtype() == KH_DTYPE_BUTTON) buttons += (buttons.empty() ? "" : ", ") + b.label() + " (" + std::to_string(b.first()) + ")";
        }
        message("\"" + node->name() + "\" has no button \"" + key + "\"" + (e ? " (that control is not a button)" : "") +
                (buttons.empty() ? "" : "; its buttons: " + buttons));
        return 2;
      }
      if (!descriptions::isEnabled(*node, e->id)) {
        message("\"" + node->name() + "\": \"" + e->label() + "\" is disabled, nothing was pressed");
        return 1;
      }
      const std::size_t boxes = host.ui().messageBoxes.size();
      const std::size_t files = host.ui().openedFiles.size();
      std::printf("pressed \"%s\" (%d) of \"%s\"\n", e->label().c_str(), e->first(), node->name().c_str());
      descriptions::pressControl(*node, e->id);
      if (const auto count = descriptions::layerCountOf(*node); count && *count > descriptions::kMaxNoiseLayers) {
        message("\"" + node->name() + "\": " + std::to_string(*count) + " noise layers, more than the " +
                std::to_string(descriptions::kMaxNoiseLayers) + " this host takes; nothing is saved");
        return 2;
      }
      // The interface redraws the controls: a new layer gets its initial values here.
      descriptions::requestDescription(*node);
      printInterface(host, boxes, files);
    }

    if (!options->output.empty()) {
      const std::string saved = saveScene(host, *document, options->output);
      if (!saved.empty()) {
        message(saved);
        return 1;
      }
      std::printf("saved %s\n", options->output.c_str());
    }
    return 0;
  }};
}

}  // namespace standin::cli
