// korvelin build [SCENE] -o FILE [--object NAME] [--save SCENE.json] [--threads N]: loads the
// plug-ins folder and the scene (or the default rock: a 1-segment cube of size 200 under a Korvelin
// Maker created as an artist creates it), evaluates every generator and writes what the scene
// shows as a mesh file in the format its extension names: one named object per rock and per other
// polygon object, with UVs, normals and materials (or only what the object named by --object shows;
// --merge joins it all into one mesh), converted into the format's convention, in metres unless
// --units says otherwise. The file is written whole or not at all.
//
// Exit codes: 0 done; 1 the build or a write failed; 2 a mistake in what was asked (a missing or
// malformed scene file, an unknown object, an unknown output format, a missing plug-ins folder).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "host/abi/kh_object.h"
#include "standin/cli/bake_objects.h"
#include "standin/cli/commands.h"
#include "standin/cli/export_objects.h"
#include "standin/descriptions/lookup.h"
#include "standin/eval/evaluate.h"
#include "standin/eval/objects.h"
#include "standin/io/mesh_bounds.h"
#include "standin/io/mesh_export.h"
#include "standin/io/mesh_import.h"
#include "standin/scenefile/scenefile.h"
#include "standin/util/file.h"
#include "standin/util/memory.h"

namespace standin::cli {
namespace {


struct BuildOptions {
  std::string scene;
  std::string output;
  std::string object;
  std::string save;
  int threads = 1;
  // Export options.
  std::string units = "m";
  bool merge = false;
  bool fbxText = false;
  // Baked texture maps beside the mesh (--bake).
  bool bake = false;
  bake::BakeOptions bakeOptions;
  SceneEdits edits;
  std::string preset;
  AssetOptions assets;
};

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;



// --bake: every object with a material baked into maps in the mesh file's folder, its material
// pointing at them (under a name of its own, "Stone Boulder", since the maps are the object's),
// its UVs those the maps were baked for. The maps are staged in `staged`, to be committed once the
// mesh is written. 0, else the exit code with the message printed.
int bakeBeside(scene::Document& document, const scene::Node* target, const BuildOptions& o,
               std::vector<io::ExportObject>& objects, bake::StagedMapFiles& staged) {
  if (std::string e = bake::checkOptions(o.bakeOptions); !e.empty()) {
    message(e);
    return 2;
  }
  std::vector<BakedObject> baked;
  std::vector<std::string> skipped;
  std::string error;
  if (!bakeSceneObjects(document, target, o.bakeOptions, false, baked, skipped, error)) {
    message(error);
    return error.find("failed to prepare") != std::string::npos ? 1 : 2;
  }
  for (const std::string& name : skipped) message("object \"" + name + "\" has no material; not baked");
  std::vector<bake::MapFile> files;
  std::size_t next = 0;
  for (BakedObject& b : baked) {
    // The baked objects are the written ones with a material, in the same order.
    while (next < objects.size() && objects[next].name != b.name) ++next;
    if (next == objects.size() || objects[next].mesh.uvw.size() != b.uvw.size()) {
      message("cannot match the baked object \"" + b.name + "\" with the mesh written");
      return 1;
    }
    io::ExportObject& object = objects[next++];
    object.mesh.uvw = b.uvw;
    object.material.name = b.material + " " + b.name;
    for (const bake::MapFile& f : b.files) {
      if (f.kind == "basecolor") object.material.maps.baseColour = f.fileName;
      if (f.kind == "normal") object.material.maps.normal = f.fileName;
      if (f.kind == "occlusion") object.material.maps.occlusion = f.fileName;
    }
    for (bake::MapFile& f : b.files) files.push_back(std::move(f));
  }
  if (o.merge && baked.size() + skipped.size() > 1) {
    message("--merge joins several objects into one, but each has maps of its own; bake without --merge");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(o.output).parent_path();
  if (std::string e = staged.stage(folder.string(), files); !e.empty()) {
    message(e);
    return 1;
  }
  return 0;
}


int runBuild(const CommonOptions& common, BuildOptions o) {
  const auto started = Clock::now();
  if (const int code = resolvePreset(o.scene, o.preset); code != 0) return code;
  if (const std::string e = checkAssetOptions(o.assets, o.output); !e.empty()) {
    message(e);
    return 2;
  }
  if (o.output.empty() && o.save.empty()) {
    message("build needs an output: -o FILE (a mesh file), and/or --save SCENE.json");
    return 2;
  }
  // A folder or a missing folder as the output is a mistake found before the build, not after it.
  for (const std::string* path : {&o.output, &o.save}) {
    if (path->empty()) continue;
    if (const std::string e = util::checkWritableTarget(*path); !e.empty()) {
      message(e);
      return 2;
    }
  }

  if (!o.output.empty() && !io::meshFormatForPath(o.output)) {
    std::string known;
    for (const auto& f : io::meshExportFormats())
      known += std::string(known.empty() ? "" : ", ") + std::string(f.extension);
    message(o.output + ": unknown mesh format (known: " + known + ")");
    return 2;
  }

  // Mesh files the scene imports that do not say their unit are taken in the one --units gives.
  io::setMeshFileUnits(*io::lengthUnitFromName(o.units));
  plugins::HostOptions hostOptions;
  hostOptions.echoLog = !common.quiet;
  plugins::Host host(hostOptions);
  Progress progress(common.quiet);
  std::unique_ptr<scene::Document> document;  // freed before the host that loaded its plug-ins
  if (const int code = openRockScene(host, common, o.scene, document, progress); code != 0) return code;
  if (const int code = applySceneEdits(*document, o.edits); code != 0) return code;
  const auto loaded = Clock::now();
  const scenefile::CustomTypes types = scenefile::standardCustomTypes();  // field lists and gradients

  if (!o.save.empty()) {
    progress.show("saving " + o.save);
    if (std::string e = scenefile::saveScene(o.save, *document, host.kinds(), types); !e.empty()) {
      progress.done();
      message(e);
      return 1;
    }
  }
  if (o.output.empty()) return 0;

  const scene::Node* target = nullptr;
  if (!o.object.empty()) {
    target = document->findObject(o.object);
    if (target == nullptr) {
      progress.done();
      message((o.scene.empty() ? std::string("the default rock") : o.scene) + " has no object named \"" + o.object +
              "\"");
      return 2;
    }
  }

  if (const int code = buildRockScene(host, *document, progress, o.threads); code != 0) return code;

  std::vector<io::ExportObject> objects;
  if (std::string e; !collectExportObjects(*document, target, objects, e)) {
    message(e);
    return 1;
  }
  std::size_t polygons = 0;
  for (const io::ExportObject& object : objects) polygons += object.mesh.polygons.size();
  if (polygons == 0) {
    // The host's own reason (a refused subdivision, say) is shown even when quiet, on the same line.
    std::string reason;
    if (common.quiet) {
      for (const auto& line : host.log().lines()) {
        if (line.kind == plugins::LogLine::Kind::Host) reason = line.text;
      }
    }
    const std::string why = target ? whyNothingWasBuilt(*target) : whyNothingWasBuilt(document->objects());
    message((reason.empty() ? std::string() : reason + "; ") +
            std::string(target ? "\"" + o.object + "\"" : std::string("the scene")) +
            " shows no polygons; nothing to write to " + o.output + (why.empty() ? "" : ": " + why));
    return 1;
  }
  io::MeshExportOptions exportOptions;
  exportOptions.units = *io::lengthUnitFromName(o.units);
  exportOptions.fbxText = o.fbxText;
  bake::StagedMapFiles stagedMaps;  // dropped unwritten when the mesh is not written
  if (o.bake) {
    if (const int code = bakeBeside(*document, target, o, objects, stagedMaps); code != 0) return code;
  }
  if (o.merge) {
    const std::string name = target != nullptr ? target->name() : std::string("Korvelin");
    io::ExportObject merged = mergeExportObjects(std::move(objects), name);
    objects.clear();
    objects.push_back(std::move(merged));
  }
  // A point no reader of the file can hold (infinite, NaN, past 32-bit floats) is named with the
  // object it belongs to.
  for (const io::ExportObject& object : objects) {
    if (const std::string bad = io::checkFiniteForExport(object.mesh); !bad.empty()) {
      message(o.output + ": cannot export object \"" + object.name + "\": " + bad);
      return 2;
    }
  }
  BuildReport report;
  report.output = o.output;
  report.log = host.log().texts();
  report.loadSeconds = std::chrono::duration<double>(loaded - started).count();
  report.buildSeconds = std::chrono::duration<double>(Clock::now() - loaded).count();
  report.quiet = common.quiet;
  report.assets = &o.assets;
  const int written = writeBuildOutputs(std::move(objects), exportOptions, report, progress);
  if (written != 0) return written;
  if (std::string e = stagedMaps.commit(); !e.empty()) {
    message(e);
    return 1;
  }
  return 0;
}

}  // namespace

Command addBuildCommand(CLI::App& app, const CommonOptions& common) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* sub =
      app.add_subcommand("build", "Build the scene's generators and write what the scene shows as one mesh file");
  sub->add_option("scene", options->scene, "Scene file (default: a new rock, a cube under a Korvelin Maker)");
  sub->add_option("-o,--output", options->output, "The mesh file to write (.obj, .ply, .stl, .glb, .fbx)");
  sub->add_option("--object", options->object, "Write only this object (by name)");
  sub->add_option("--save", options->save, "Also write the loaded (or default) scene to this scene file");
  sub->add_option("--threads", options->threads, "Top-level generators built at once (default 1)")
      ->check(CLI::Range(1, 64));
  sub->add_option("--units", options->units,
                  "Length unit of OBJ, PLY, STL and FBX files written, and of OBJ, PLY and STL files the scene "
                  "imports: m, cm, mm or in (default m; glTF is always in metres, an imported FBX says its unit)")
      ->check(CLI::IsMember({"m", "cm", "mm", "in"}));
  sub->add_flag("--merge", options->merge, "Write everything as one mesh instead of one object per rock");
  sub->add_flag("--fbx-text", options->fbxText, "Write FBX as text instead of binary");
  sub->add_flag("--bake", options->bake,
                "Bake each object's material into texture maps beside the mesh, its material pointing at them");
  addBakeOptions(sub, options->bakeOptions);
  addSceneEditOptions(*sub, options->edits);
  addPresetOption(*sub, options->preset);
  addAssetOptions(*sub, options->assets);
  return {sub, [&common, options]() -> int { return runBuild(common, *options); }};
}

}  // namespace standin::cli
