// Presets: crafted rock scenes in the presets folder (examples/presets/ of the source tree), each a
// scene file NAME.json with its thumbnail NAME.png rendered by `korvelin render --preset NAME`.
// `korvelin presets` lists them; --preset NAME on the subcommands that read a scene stands for the
// preset's scene file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/cli/commands.h"
#include "standin/scenefile/json.h"
#include "standin/util/file.h"
#include "standin/util/process.h"
#include "standin/util/utf8_path.h"

#ifndef KORVELIN_PRESETS_DIR
#define KORVELIN_PRESETS_DIR ""
#endif

namespace standin::cli {
namespace {

namespace fs = std::filesystem;

// A preset's summary from its scene file: the first object, what it is built on, its layers.
struct PresetSummary {
  // The file's stem, the same spelling that presetNames() lists and --preset accepts.
  std::string name;
  std::string object;
  // The type of the top object's first child, followed by a piece count when that child has a
  // children array of its own.
  std::string base;
  std::size_t layers = 0;
  std::string thumbnail;  // empty when the preset has none
};

// Reports no errors: each early return hands back what has been gathered so far, so a preset whose
// scene cannot be read or parsed is still listed, with its name, its thumbnail if there is one,
// and zero layers.
PresetSummary summarise(const fs::path& file) {
  PresetSummary s;
  s.name = file.stem().string();
  // replace_extension() edits the path in place, hence the copy: file must still name the scene
  // when it is read below.
  const fs::path thumb = fs::path(file).replace_extension(".png");
  std::error_code ec;
  if (fs::exists(thumb, ec)) s.thumbnail = thumb.string();
  std::string text, error;
  scenefile::Json root;
  // The order matters: text is parsed only after a successful read, and root is queried only once
  // it is known to be an object.
  if (!util::readFile(file.string(), text, error) || !scenefile::parseJson(text, root, error) || !root.isObject()) {
    return s;
  }
  const scenefile::Json* objects = root.find("objects");
  if (objects == nullptr || !objects->isArray() || objects->items().empty()) return s;
  const scenefile::Json& top = objects->items().front();
  if (!top.isObject()) return s;
  if (const auto* n = top.find("name"); n != nullptr && n->isString()) s.object = n->asString();
  if (const auto* l = top.find("layers"); l != nullptr && l->isArray()) s.layers = l->items().size();
  if (const auto* c = top.find("children"); c != nullptr && c->isArray() && !c->items().empty()) {
    const scenefile::Json& child = c->items().front();
    if (child.isObject()) {
      if (const auto* t = child.find("type"); t != nullptr && t->isString()) s.base = t->asString();
      if (const auto* grandchildren = child.find("children"); grandchildren != nullptr && grandchildren->isArray()) {
        s.base += " of " + counted(grandchildren->items().size(), "piece", "pieces");
      }
    }
  }
  return s;
}

}  // namespace

// Goes up two levels from the executable: /opt/korvelin/bin/korvelin looks for
// /opt/korvelin/presets. If that is not a directory, the folder set at build time is returned
// without checking that it exists.
std::string presetsFolder() {
  std::error_code ec;
  const std::string exe = util::executablePath();
  if (!exe.empty()) {
    const fs::path beside = util::pathFromUtf8(exe).parent_path().parent_path() / "presets";  // an installed tree
    if (fs::is_directory(beside, ec)) return util::utf8FromPath(beside);
  }
  return KORVELIN_PRESETS_DIR;
}

// A folder that cannot be opened yields an empty list, because the error_code overload gives an
// end iterator instead of throwing. The extension match is case-sensitive, so ROCK.JSON is not
// listed.
std::vector<std::string> presetNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(presetsFolder(), ec)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  }
  // Directory iteration has no specified order; sorting keeps listings and messages stable.
  std::sort(names.begin(), names.end());
  return names;
}

// CLI11 keeps a reference to preset and writes it while parsing, so the string must outlive this
// call.
void addPresetOption(CLI::App& sub, std::string& preset) {
  sub.add_option("--preset", preset, "Start from a preset instead of a scene file (korvelin presets lists them)");
}

// Returns 0 to carry on or 2, the exit code for a usage mistake. It must run before scene is
// opened, since it fills scene in; without a preset, scene stays untouched.
int resolvePreset(std::string& scene, const std::string& preset) {
  if (preset.empty()) return 0;
  if (!scene.empty()) {
    message("give a scene file or --preset, not both (" + scene + ", --preset " + preset + ")");
    return 2;
  }
  const std::vector<std::string> names = presetNames();
  // Only an exact listed name passes, so "rock.json" is refused where "rock" is accepted.
  if (std::find(names.begin(), names.end(), preset) == names.end()) {
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
    message("there is no preset \"" + preset + "\"" + (list.empty() ? " (the presets folder " + presetsFolder() +
                                                                           " holds none)"
                                                                     : "; the presets: " + list));
    return 2;
  }
  scene = (fs::path(presetsFolder()) / (preset + ".json")).string();
  return 0;
}

Command addPresetsCommand(CLI::App& app, const CommonOptions&) {
  struct Options {
    bool json = false;
  };
  // Shared with the returned lambda, which runs after this function has returned and parsing has
  // filled the options.
  auto options = std::make_shared<Options>();
  CLI::App* sub = app.add_subcommand("presets", "List the preset rocks that --preset NAME starts from");
  sub->add_flag("--json", options->json, "Print JSON instead of text");
  return {sub, [options]() -> int {
    const std::vector<std::string> names = presetNames();
    // A missing folder and an empty one end alike here, with exit code 1 and no list, even under
    // --json.
    if (names.empty()) {
      message("the presets folder " + presetsFolder() + " holds no presets");
      return 1;
    }
    scenefile::Json list = scenefile::Json::array();
    for (const std::string& name : names) {
      const PresetSummary s = summarise(fs::path(presetsFolder()) / (name + ".json"));
      if (options->json) {
        scenefile::Json entry = scenefile::Json::object();
        entry.set("name", s.name);
        entry.set("scene", (fs::path(presetsFolder()) / (name + ".json")).string());
        entry.set("object", s.object);
        entry.set("base", s.base);
        entry.set("layers", static_cast<int64_t>(s.layers));
        // A null tells readers of the JSON that there is no thumbnail.
        entry.set("thumbnail", s.thumbnail.empty() ? scenefile::Json(nullptr) : scenefile::Json(s.thumbnail));
        list.push(std::move(entry));
      } else {
        // The widths only pad: "Rock" with its quotes takes 6 of 14 columns, while longer names
        // push the rest along uncut.
        std::printf("%-18s %-14s on a %s, %s\n", s.name.c_str(), ("\"" + s.object + "\"").c_str(), s.base.c_str(),
                    counted(s.layers, "noise layer", "noise layers").c_str());
      }
    }
    // Printed once after the loop, so that the output is a single JSON array.
    if (options->json) std::printf("%s", scenefile::writeJson(list).c_str());
    return 0;
  }};
}

}  // namespace standin::cli
