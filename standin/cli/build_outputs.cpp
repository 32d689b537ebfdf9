// What `korvelin build` writes once the scene is built: the mesh placed by its pivot, its levels of
// detail and its collision hull beside it, and the summary (a line on standard error, or with
// --json a machine-readable report on standard output).
//
// Each rock (an object of the export) is placed by its own pivot. Its levels are named Rock_LOD0
// (the full mesh), Rock_LOD1 ..., its hull UCX_Rock (the engines' collision convention: "UCX_" and
// the name of what it collides for). GLB and FBX carry them all as named objects of the one file;
// other formats get a file per level (rock_LOD1.obj ...) and one of the hulls (UCX_rock.obj).
// Everything is computed before the first file is written, and the files are written together or
// not at all: each into a staging folder beside it first, then all put in place (StagedOutput).
// Where a level or the hull would go is checked with the options, before the build.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "standin/assets/hull.h"
#include "standin/assets/lod.h"
#include "standin/assets/placement.h"
#include "standin/cli/commands.h"
#include "standin/cli/staged_output.h"
#include "standin/io/mesh_export.h"
#include "standin/scenefile/json.h"
#include "standin/util/file.h"
#include "standin/util/printable.h"

namespace standin::cli {
namespace {

namespace fs = std::filesystem;
using scenefile::Json;

Json vec(const Vec3& v) { return Json::vector3(v.x, v.y, v.z); }

// The shares of LOD0's triangles of levels 1.. that the options ask for.
std::vector<double> lodShares(const AssetOptions& o) {
  if (!o.lodRatios.empty()) return o.lodRatios;
  std::vector<double> shares;
  for (int i = 1; i <= o.lod; ++i) shares.push_back(std::pow(0.5, i));
  return shares;
}

// "rock.glb" with `prefix` and `suffix` around its stem, in its folder.
std::string sibling(const std::string& output, const std::string& prefix, const std::string& suffix) {
  const fs::path p(output);
  return (p.parent_path() / (prefix + p.stem().string() + suffix + p.extension().string())).string();
}

// GLB and FBX hold every level and hull as named objects of the one file; other formats get a
// file per level and one for the hulls.
bool holdsEverything(const std::string& output) {
  const auto format = io::meshFormatForPath(output);
  return format == io::MeshFormat::Glb || format == io::MeshFormat::Fbx;
}

// The files besides `output` that the levels (1..`levels`) and the hull go to: none for GLB and FBX.
std::vector<std::string> siblingFiles(const std::string& output, std::size_t levels, bool hull) {
  std::vector<std::string> files;
  if (holdsEverything(output)) return files;
  for (std::size_t i = 0; i < levels; ++i) files.push_back(sibling(output, "", "_LOD" + std::to_string(i + 1)));
  if (hull) files.push_back(sibling(output, "UCX_", ""));
  return files;
}

// The values of the generator's summary lines ("maxval = 1.2, minavl = -0.3") in the log.
Json summaryValues(const std::vector<std::string>& log) {
  Json list = Json::array();
  for (const std::string& line : log) {
    const std::size_t max = line.find("maxval = ");
    const std::size_t min = line.find("minavl = ");
    if (max == std::string::npos || min == std::string::npos) continue;
    Json entry = Json::object();
    entry.set("maxval", std::strtod(line.c_str() + max + 9, nullptr));
    entry.set("minavl", std::strtod(line.c_str() + min + 9, nullptr));
    list.push(std::move(entry));
  }
  return list;
}

}  // namespace

void addAssetOptions(CLI::App& sub, AssetOptions& o) {
  sub.add_option("--pivot", o.pivot, "Where the exported object's origin sits: base, centre or origin (as built)")
      ->capture_default_str();
  sub.add_flag("--ground", o.ground, "Move the rock up or down so that its lowest point is at height 0");
  sub.add_option("--lod", o.lod, "Also write levels of detail 1 to N, each about half the triangles of the one before")
      ->check(CLI::Range(0, 8));
  sub.add_option("--lod-ratios", o.lodRatios,
                 "Each level's share of the full mesh's triangles instead, decreasing (such as 0.5,0.2,0.05)")
      ->delimiter(',')
      ->allow_extra_args(false);
  sub.add_option("--collision", o.collision, "Also write a collision mesh: hull (a convex hull named UCX_...)");
  sub.add_option("--hull-triangles", o.hullTriangles, "At most this many triangles in the hull (20 to 65536)")
      ->capture_default_str()
      ->check(CLI::Range(20, 65536));
  sub.add_flag("--json", o.json, "Print a machine-readable summary on standard output");
}

std::string checkAssetOptions(const AssetOptions& o, const std::string& output) {
  if (!assets::pivotFromName(o.pivot)) return "--pivot " + o.pivot + ": expected base, centre or origin";
  if (!o.collision.empty() && o.collision != "hull") return "--collision " + o.collision + ": expected hull";
  if (!o.lodRatios.empty()) {
    if (o.lod != 0 && static_cast<std::size_t>(o.lod) != o.lodRatios.size()) {
      return "--lod " + std::to_string(o.lod) + " and --lod-ratios give " + std::to_string(o.lodRatios.size()) +
             " levels: give one of them, or the same count";
    }
    double before = 1.0;
    for (double r : o.lodRatios) {
      if (!(r > 0.0 && r < before)) {
        return "--lod-ratios: each share must be above 0 and below the one before it (the full mesh is 1)";
      }
      before = r;
    }
  }
  const bool extras = o.lod > 0 || !o.lodRatios.empty() || !o.collision.empty() || o.json;
  if (extras && output.empty()) return "levels of detail, a hull and --json describe the mesh written: give -o FILE";
  for (const std::string& file : siblingFiles(output, lodShares(o).size(), !o.collision.empty())) {
    if (std::string e = util::checkWritableTarget(file); !e.empty()) return e;
  }
  return "";
}

int writeBuildOutputs(std::vector<io::ExportObject> objects, const io::MeshExportOptions& exportOptions,
                      const BuildReport& report, Progress& progress) {
  const AssetOptions& o = *report.assets;
  const auto writeStarted = std::chrono::steady_clock::now();
  const assets::Pivot pivot = *assets::pivotFromName(o.pivot);
  const std::vector<double> shares = lodShares(o);
  const bool levels = !shares.empty();
  const bool hull = o.collision == "hull";
  const bool oneFile = holdsEverything(report.output);

  // files[0]: the full objects; files[1..]: each level; last: the hulls.
  struct File {
    std::string path, kind;
    int level = 0;
    std::vector<io::ExportObject> objects;
  };
  std::vector<File> files;
  files.push_back({report.output, "mesh", 0, {}});
  const std::vector<std::string> siblings = siblingFiles(report.output, shares.size(), hull);
  for (std::size_t i = 0; i < shares.size(); ++i) {
    files.push_back({oneFile ? report.output : siblings[i], "lod", static_cast<int>(i + 1), {}});
  }
  if (hull) files.push_back({oneFile ? report.output : siblings.back(), "collision", 0, {}});

  Json placed = Json::array();
  for (io::ExportObject& object : objects) {
    const Vec3 offset = assets::place(object.mesh, pivot, o.ground);
    Json entry = Json::object();
    entry.set("name", object.name);
    entry.set("offset", vec(offset));
    placed.push(std::move(entry));
    const std::string name = object.name;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      progress.show("simplifying \"" + name + "\": level " + std::to_string(i + 1) + " of " +
                    std::to_string(shares.size()));
      io::ExportObject level = object;
      level.name = name + "_LOD" + std::to_string(i + 1);
      std::string error;
      if (!assets::simplify(object.mesh, shares[i], level.mesh, error)) {
        progress.done();
        message("\"" + name + "\": level of detail " + std::to_string(i + 1) + ": " + error);
        return 1;
      }
      files[i + 1].objects.push_back(std::move(level));
    }
    if (hull) {
      progress.show("computing the collision hull of \"" + name + "\"");
      io::ExportObject h;
      h.name = "UCX_" + name;
      h.material = object.material;
      h.phongAngle = 0.0;  // a hull is flat-shaded
      std::string error;
      if (!assets::convexHull(object.mesh, static_cast<std::size_t>(o.hullTriangles), h.mesh, error)) {
        progress.done();
        message("\"" + name + "\": collision hull: " + error);
        return 1;
      }
      files.back().objects.push_back(std::move(h));
    }
    if (levels) object.name = name + "_LOD0";
    files[0].objects.push_back(std::move(object));
  }

  // What goes into each file written: in one file, every rock's levels and then its hull.
  std::vector<std::pair<std::string, std::vector<io::ExportObject>>> writes;
  if (oneFile) {
    std::vector<io::ExportObject> all;
    for (std::size_t r = 0; r < files[0].objects.size(); ++r) {
      for (const File& f : files) all.push_back(f.objects[r]);
    }
    writes.emplace_back(report.output, std::move(all));
  } else {
    for (const File& f : files) writes.emplace_back(f.path, f.objects);
  }
  // One file is written whole or not at all on its own; several are staged and put in place together.
  StagedOutput staged;
  const bool together = writes.size() > 1;
  for (const auto& [path, list] : writes) {
    progress.show("writing " + path);
    std::string e;
    const std::string writePath = together ? staged.stagingPath(path, e) : path;
    if (e.empty()) e = staged.userMessage(io::exportObjects(writePath, list, exportOptions));
    if (!e.empty()) {
      progress.done();
      message(e);
      return 1;
    }
  }
  progress.done();
  if (std::string e = staged.commit(); !e.empty()) {
    message(e);
    return 1;
  }
  for (const auto& [path, list] : writes) {
    if (!report.quiet) {
      std::size_t points = 0, polygons = 0;
      for (const auto& object : list) {
        points += object.mesh.points.size();
        polygons += object.mesh.polygons.size();
      }
      std::fprintf(stderr, "korvelin: wrote %s (%s, %s, %s)\n", util::printable(path).c_str(),
                   counted(list.size(), "object", "objects").c_str(), counted(points, "point", "points").c_str(),
                   counted(polygons, "polygon", "polygons").c_str());
    }
  }
  if (!o.json) return 0;

  const auto finished = std::chrono::steady_clock::now();
  Json root = Json::object();
  std::size_t points = 0, polygons = 0, triangles = 0;
  std::vector<Vec3> corners;
  for (const io::ExportObject& object : files[0].objects) {
    points += object.mesh.points.size();
    polygons += object.mesh.polygons.size();
    triangles += assets::triangleCount(object.mesh);
    const geometry::Bounds b = geometry::boundingBox(object.mesh);
    if (!b.empty) corners.insert(corners.end(), {b.min, b.max});
  }
  root.set("objects", std::move(placed));
  root.set("points", static_cast<int64_t>(points));
  root.set("polygons", static_cast<int64_t>(polygons));
  root.set("triangles", static_cast<int64_t>(triangles));
  const geometry::Bounds box = geometry::boundingBox(corners);
  Json bounds = Json::object();
  bounds.set("min", vec(box.min));
  bounds.set("max", vec(box.max));
  bounds.set("size", vec(box.size()));
  root.set("boundingBox", std::move(bounds));
  root.set("pivot", o.pivot);
  root.set("ground", o.ground);
  root.set("summary", summaryValues(report.log));
  Json written = Json::array();
  for (const auto& [path, list] : writes) written.push(path);
  root.set("files", std::move(written));
  Json parts = Json::array();
  for (const File& f : files) {
    for (const io::ExportObject& object : f.objects) {
      Json entry = Json::object();
      entry.set("object", object.name);
      entry.set("kind", f.kind);
      if (f.kind == "lod") entry.set("level", static_cast<int64_t>(f.level));
      entry.set("file", oneFile ? report.output : f.path);
      entry.set("points", static_cast<int64_t>(object.mesh.points.size()));
      entry.set("polygons", static_cast<int64_t>(object.mesh.polygons.size()));
      entry.set("triangles", static_cast<int64_t>(assets::triangleCount(object.mesh)));
      parts.push(std::move(entry));
    }
  }
  root.set("parts", std::move(parts));
  const double write = std::chrono::duration<double>(finished - writeStarted).count();
  Json seconds = Json::object();
  seconds.set("load", report.loadSeconds);
  seconds.set("build", report.buildSeconds);
  seconds.set("write", write);
  seconds.set("total", report.loadSeconds + report.buildSeconds + write);
  root.set("seconds", std::move(seconds));
  std::fputs(scenefile::writeJson(root).c_str(), stdout);
  return 0;
}

}  // namespace standin::cli
