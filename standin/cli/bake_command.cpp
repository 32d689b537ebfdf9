// korvelin bake [SCENE] -o DIR [--object NAME] [--texture-size N] [--samples N] [--ao-samples N]
// [--padding N] [--height] [--threads N]: loads the plug-ins folder and the scene (or the default
// rock with its material), evaluates every generator, and bakes each object's material over its
// UVs into PNG maps in DIR (made when missing, its parent must exist): "<object>_basecolor.png"
// (sRGB), "<object>_normal.png" (tangent space), "<object>_occlusion.png" and, with --height,
// "<object>_height.png" (16-bit). All files are written or none.
//
// Exit codes: 0 done; 1 a shader preparation or a write failed; 2 a mistake in what was asked (a
// missing or malformed scene file, an unknown object, an object without UVs or material, UVs that
// overlap, an option out of range).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "standin/bake/bake.h"
#include "standin/cli/bake_objects.h"
#include "standin/cli/commands.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/util/memory.h"

namespace standin::cli {
namespace {

struct BakeCommandOptions {
  std::string scene;
  std::string output;
  std::string object;
  bake::BakeOptions bake;
};

int runBake(const CommonOptions& common, const BakeCommandOptions& o) {
  if (o.output.empty()) {
    message("bake needs an output folder (-o DIR)");
    return 2;
  }
  if (std::string e = bake::checkOptions(o.bake); !e.empty()) {
    message(e);
    return 2;
  }
  std::error_code ec;
  const std::filesystem::path folder(o.output);
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    message(o.output + ": not a folder (-o DIR names the folder the maps go to)");
    return 2;
  }
  const std::filesystem::path parent = folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(parent, ec)) {
    message(o.output + ": its folder " + parent.string() + " does not exist");
    return 2;
  }

  RockSession session(common);
  if (const int code = session.open(o.scene, makeDefaultRockWithMaterial); code != 0) return code;
  scene::Document& document = *session.document;
  Progress& progress = session.progress;
  const scene::Node* target = nullptr;
  if (!o.object.empty()) {
    target = document.findObject(o.object);
    if (target == nullptr) {
      message((o.scene.empty() ? std::string("the default rock") : o.scene) + " has no object named \"" + o.object +
              "\"");
      return 2;
    }
  }
  if (const int code = session.build(o.bake.threads); code != 0) return code;

  progress.show("baking " + std::to_string(o.bake.size) + "x" + std::to_string(o.bake.size) + " maps");
  std::vector<BakedObject> baked;
  std::vector<std::string> skipped;
  std::string error;
  BakeTimes times;
  const bool ok = bakeSceneObjects(document, target, o.bake, target != nullptr, baked, skipped, error, &times);
  progress.done();
  if (!ok) {
    message(error);
    return error.find("failed to prepare") != std::string::npos ? 1 : 2;
  }
  for (const std::string& name : skipped) message("object \"" + name + "\" has no material; not baked");

  std::vector<bake::MapFile> files;
  for (BakedObject& b : baked) {
    for (bake::MapFile& f : b.files) files.push_back(std::move(f));
  }
  if (!std::filesystem::exists(folder, ec) && !std::filesystem::create_directory(folder, ec)) {
    message(o.output + ": cannot make the folder (" + ec.message() + ")");
    return 1;
  }
  if (std::string e = bake::writeMapFiles(o.output, files); !e.empty()) {
    message(e);
    return 1;
  }
  if (!common.quiet) {
    for (const BakedObject& b : baked) {
      std::fprintf(stderr, "korvelin: baked \"%s\" into %s", b.name.c_str(), o.output.c_str());
      if (o.bake.height) std::fprintf(stderr, " (height %.6g .. %.6g)", b.heightMin, b.heightMax);
      std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "korvelin: baking took %.3f s (maps %.3f s, PNG %.3f s)\n", times.maps + times.png,
                 times.maps, times.png);
  }
  return 0;
}

}  // namespace

void addBakeOptions(CLI::App* sub, bake::BakeOptions& b) {
  sub->add_option("--texture-size", b.size, "Texels along each side of the maps (default 2048)");
  sub->add_option("--samples", b.samples, "Points per texel, for anti-aliasing (default 4)");
  sub->add_option("--ao-samples", b.aoSamples, "Occlusion rays per point (default 16; 0: no occlusion map)");
  sub->add_option("--padding", b.padding, "Texels filled around every UV island (default: size/128, at least 2)");
  sub->add_flag("--height", b.height, "Also write the height as a 16-bit map");
}

Command addBakeCommand(CLI::App& app, const CommonOptions& common) {
  auto options = std::make_shared<BakeCommandOptions>();
  CLI::App* sub = app.add_subcommand("bake", "Build the scene and bake each object's material into texture maps");
  sub->add_option("scene", options->scene,
                  "Scene file (default: a new rock, a cube under a Korvelin Maker, with a Korvelin Shader)");
  sub->add_option("-o,--output", options->output, "The folder the maps go to");
  sub->add_option("--object", options->object, "Bake only this object (by name)");
  addBakeOptions(sub, options->bake);
  sub->add_option("--threads", options->bake.threads, "Bake threads (default 0: every core)")->check(CLI::Range(0, 1024));
  return {sub, [&common, options]() -> int { return runBake(common, *options); }};
}

}  // namespace standin::cli
