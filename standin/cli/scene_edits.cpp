// --set "Object.Control=value" and --seed N: values given on the command line, set on the loaded
// scene before anything is built, each checked against the control's description exactly as a
// scene file's value is (the same reader, the same messages).
#include <string>

#include "standin/cli/commands.h"
#include "standin/descriptions/lookup.h"
#include "standin/eval/objects.h"
#include "standin/scenefile/assign.h"
#include "standin/scenefile/scenefile.h"

namespace standin::cli {

void addSceneEditOptions(CLI::App& sub, SceneEdits& edits) {
  sub.add_option("--set", edits.sets,
                 "Set a control before building: \"Object.Control=value\" (label or id as describe shows it; a "
                 "layer's as \"Object.Layer 2.Strength=80%\"); repeatable")
      ->allow_extra_args(false);
  sub.add_option("--seed", edits.seed, "The seed of every generator in the scene");
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string applySeed(scene::Document& document, const std::string& value) {
  const scenefile::CustomTypes types = scenefile::standardCustomTypes();
  std::size_t seeded = 0;
  std::string error;
  std::function<bool(scene::Node&)> walk = [&](scene::Node& parent) {
    for (const auto& child : parent.children()) {
      scene::Node& n = *child;
      std::string unknown;
      if (n.kind().functions && eval::isGenerator(n) && descriptions::findParameter(n, "Seed", unknown)) {
        if (!scenefile::assignParameterText(document, n, "Seed", value, types, error)) {
          error = "--seed " + value + ": \"" + n.name() + "\": " + error;
          return false;
        }
        ++seeded;
      }
      if (!walk(n)) return false;
    }
    return true;
  };
  if (!walk(document.objects())) return error;
  if (seeded == 0) return "--seed " + value + ": the scene has no generator with a seed";
  return "";
}

std::string applySet(scene::Document& document, const std::string& assignment) {
  const std::string where = "--set \"" + assignment + "\": ";
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) {
    return where + "expected Object.Control=value (such as \"Korvelin Maker.Seed=7\")";
  }
  const std::string path = assignment.substr(0, equals);
  const std::string text = assignment.substr(equals + 1);

  // The object is the longest leading part before a '.' that names one; names may hold dots.
  scene::Node* object = nullptr;
  std::string control;
  for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
    if (scene::Node* n = document.findObject(path.substr(0, dot))) {
      object = n;
      control = path.substr(dot + 1);
    }
  }
  std::string error;
  if (object == nullptr) {
    // No object named: the control of the first plug-in object, when the whole key is one of its.
    object = pickObject(document, "", error);
    if (object == nullptr) return where + error;
    control = path;
    std::string unknown;
    const bool layerKey = control.rfind("Layer ", 0) == 0;
    if (!layerKey && !descriptions::findParameter(*object, control, unknown)) {
      const std::size_t dot = path.find('.');
      if (dot != std::string::npos) {
        return where + "the scene has no object named \"" + path.substr(0, dot) + "\"";
      }
    }
  }
  if (control.empty()) return where + "no control named after \"" + object->name() + ".\"";
  const scenefile::CustomTypes types = scenefile::standardCustomTypes();
  if (!scenefile::assignParameterText(document, *object, control, text, types, error)) {
    return where + "\"" + object->name() + "\": " + error;
  }
  return "";
}

int applySceneEdits(scene::Document& document, const SceneEdits& edits) {
  if (edits.seed) {
    if (const std::string e = applySeed(document, *edits.seed); !e.empty()) {
      message(e);
      return 2;
    }
  }
  for (const std::string& s : edits.sets) {
    if (const std::string e = applySet(document, s); !e.empty()) {
      message(e);
      return 2;
    }
  }
  return 0;
}

}  // namespace standin::cli
